#include "logic/fernet.h"
#include "logic/security.h"
#include "support/python_fernet.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
const QString kDecryptPrefix = QStringLiteral("Błąd deszyfrowania (możliwa zmiana maszyny): ");
const QString kDecryptBinaryPrefix = QStringLiteral("Błąd deszyfrowania binarnego: ");
const QString kGenerating = QStringLiteral("SECURITY INFO: Flatpak detected. Generowanie nowego trwałego klucza w: ");

void start_capture() { testing::internal::CaptureStdout(); }
QString captured() { return QString::fromStdString(testing::internal::GetCapturedStdout()); }

QStringList lines_of(const QString &s) { return s.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

unsigned file_mode(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Plain data around the block boundaries, with bytes that are not text.
QList<QByteArray> sample_data() {
    static const char binary[] = "\x00\xff\x80-----BEGIN PRIVATE KEY-----\n\x00";
    return {QByteArray("a"), QByteArray(15, 'x'), QByteArray(16, 'y'), QByteArray(17, 'z'),
            QStringLiteral("Zażółć gęślą jaźń — token KSeF 🙂").toUtf8(),
            QByteArray(binary, sizeof binary - 1) + QByteArray(300, '\x01')};
}

// Each test starts with no key obtained and restores FLATPAK_ID.
class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override {
        had_flatpak_id_ = qEnvironmentVariableIsSet("FLATPAK_ID");
        old_flatpak_id_ = qgetenv("FLATPAK_ID");
        SecurityManager::forget_key();
    }
    void TearDown() override {
        if (had_flatpak_id_) qputenv("FLATPAK_ID", old_flatpak_id_);
        else qunsetenv("FLATPAK_ID");
        SecurityManager::forget_key();
    }
    void use_fresh_key() { ASSERT_TRUE(SecurityManager::use_key(key_ = fernet::generate_key())); }

    QByteArray key_;

private:
    bool had_flatpak_id_ = false;
    QByteArray old_flatpak_id_;
};

class SecurityFlatpakKey : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        data_ = std::make_unique<TempDataDir>();
        qputenv("FLATPAK_ID", "org.tarvalo.Test");
        key_file_ = SecurityManager::key_file_path();
    }
    std::unique_ptr<TempDataDir> data_;
    QString key_file_;
};
}  // namespace

TEST(Fernet, MatchesThePublishedVector) {
    // The reference vector of the Fernet format: fixed key, time and IV.
    const auto key = fernet::parse_key("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");
    ASSERT_TRUE(key);
    QByteArray iv;
    for (int i = 0; i < 16; ++i) iv.append(static_cast<char>(i));
    const QByteArray expected =
        "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
    EXPECT_EQ(fernet::encrypt_with(*key, "hello", 499162800, iv), expected);
    EXPECT_EQ(fernet::decrypt(*key, expected), QByteArray("hello"));
}

TEST(Fernet, KeysMustBeCanonical32Bytes) {
    const QByteArray good = fernet::generate_key();
    ASSERT_EQ(good.size(), 44);
    EXPECT_TRUE(fernet::parse_key(good));
    for (const QByteArray &bad : {QByteArray(), good.left(43), good + "=", good.left(42) + "+/=",
                                  fernet::to_base64url(QByteArray(31, 'k')), fernet::to_base64url(QByteArray(33, 'k'))})
        EXPECT_FALSE(fernet::parse_key(bad)) << bad.constData();
}

TEST_F(SecurityTest, TokensWeMakeDecryptWithPythonCryptography) {
    use_fresh_key();
    const QList<QByteArray> data = sample_data();
    QList<QByteArray> tokens;
    for (const QByteArray &d : data) {
        const auto text_token = SecurityManager::encrypt(QString::fromUtf8(d));
        const auto binary_token = SecurityManager::encrypt_binary(d);
        ASSERT_TRUE(text_token && binary_token);
        tokens << text_token->toLatin1() << *binary_token;
    }
    const QList<QByteArray> plain = python_fernet_decrypt(key_, tokens);
    ASSERT_EQ(plain.size(), tokens.size()) << "python3 with cryptography did not run";
    for (int i = 0; i < data.size(); ++i) {
        // Text encryption carries the UTF-8 of the text (invalid bytes become U+FFFD).
        EXPECT_EQ(plain[2 * i], QString::fromUtf8(data[i]).toUtf8()) << i;
        EXPECT_EQ(plain[2 * i + 1], data[i]) << i;
    }
}

TEST_F(SecurityTest, TokensPythonMakesDecryptHere) {
    use_fresh_key();
    QList<QByteArray> data = sample_data();
    data.prepend(QByteArray());  // python tokenises empty data too: it must come back as an empty value
    const QList<QByteArray> tokens = python_fernet_encrypt(key_, data);
    ASSERT_EQ(tokens.size(), data.size()) << "python3 with cryptography did not run";
    start_capture();
    for (int i = 0; i < data.size(); ++i) {
        const auto bytes = SecurityManager::decrypt_binary(tokens[i]);
        ASSERT_TRUE(bytes) << i;
        EXPECT_EQ(*bytes, data[i]) << i;
    }
    const auto empty = SecurityManager::decrypt(QString::fromLatin1(tokens[0]));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(SecurityManager::decrypt(QString::fromLatin1(tokens[5])), QString::fromUtf8(data[5]));
    EXPECT_EQ(captured(), QString());
}

TEST_F(SecurityTest, TokenLayout) {
    use_fresh_key();
    const auto key = fernet::parse_key(key_);
    for (const QByteArray &d : sample_data()) {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const auto token = SecurityManager::encrypt_binary(d);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(token);
        const auto raw = fernet::from_base64url(*token);
        ASSERT_TRUE(raw);
        EXPECT_EQ(static_cast<unsigned char>(raw->at(0)), 0x80);
        qint64 created = 0;
        for (int i = 1; i <= 8; ++i) created = (created << 8) | static_cast<unsigned char>(raw->at(i));
        EXPECT_GE(created, before);
        EXPECT_LE(created, after);
        EXPECT_EQ(raw->size(), 1 + 8 + 16 + (d.size() / 16 + 1) * 16 + 32);
        // A fresh IV each time: the same data never gives the same token.
        const auto again = SecurityManager::encrypt_binary(d);
        EXPECT_NE(raw->mid(9, 16), fernet::from_base64url(*again)->mid(9, 16));
        EXPECT_EQ(fernet::decrypt(*key, *again), d);
    }
}

TEST_F(SecurityTest, ChangingAnyOneCharacterIsRefusedWithThePrintedMessage) {
    use_fresh_key();
    const QString token = *SecurityManager::encrypt(QStringLiteral("tajny token KSeF"));
    QStringList altered;
    for (int i = 0; i < token.size(); ++i) {
        QString t = token;
        t[i] = t[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        altered << t;
    }
    altered << token.chopped(1) << token.chopped(4) << token + QLatin1Char('A') << QStringLiteral("gAAAA")
            << token.mid(1) << QString(token).replace(0, 1, QLatin1Char('h'))  // another version byte
            << QStringLiteral("nie token") << QStringLiteral(" ") + token;
    for (const QString &t : altered) {
        start_capture();
        const auto text = SecurityManager::decrypt(t);
        const auto bytes = SecurityManager::decrypt_binary(t.toUtf8());
        const QStringList out = lines_of(captured());
        EXPECT_FALSE(text) << t.toStdString();
        EXPECT_FALSE(bytes) << t.toStdString();
        ASSERT_EQ(out.size(), 2) << t.toStdString();
        EXPECT_TRUE(out[0].startsWith(kDecryptPrefix)) << out[0].toStdString();
        EXPECT_TRUE(out[1].startsWith(kDecryptBinaryPrefix)) << out[1].toStdString();
    }
    EXPECT_EQ(SecurityManager::decrypt(token), QStringLiteral("tajny token KSeF"));
}

TEST_F(SecurityTest, AnotherKeyOrNonTextDataGivesNoValue) {
    use_fresh_key();
    const auto token = SecurityManager::encrypt(QStringLiteral("hasło klucza"));
    const auto not_text = SecurityManager::encrypt_binary(QByteArray("\xff\xfe\xfd", 3));
    ASSERT_TRUE(token && not_text);

    start_capture();
    EXPECT_FALSE(SecurityManager::decrypt(QString::fromLatin1(*not_text)));
    const QString out_text = captured();
    EXPECT_TRUE(out_text.startsWith(kDecryptPrefix)) << out_text.toStdString();
    EXPECT_EQ(SecurityManager::decrypt_binary(*not_text), QByteArray("\xff\xfe\xfd", 3));

    use_fresh_key();  // as on another computer
    start_capture();
    EXPECT_FALSE(SecurityManager::decrypt(*token));
    const QString out = captured();
    EXPECT_TRUE(out.startsWith(kDecryptPrefix)) << out.toStdString();
    EXPECT_FALSE(SecurityManager::use_key("nie klucz"));
    EXPECT_FALSE(SecurityManager::decrypt(*token));  // the rejected key did not replace the current one
}

TEST_F(SecurityTest, EmptyInputGivesNoValueAndPrintsNothing) {
    use_fresh_key();
    start_capture();
    EXPECT_FALSE(SecurityManager::encrypt(QString()));
    EXPECT_FALSE(SecurityManager::encrypt(QStringLiteral("")));
    EXPECT_FALSE(SecurityManager::decrypt(QString()));
    EXPECT_FALSE(SecurityManager::decrypt(QStringLiteral("")));
    EXPECT_FALSE(SecurityManager::encrypt_binary(QByteArray()));
    EXPECT_FALSE(SecurityManager::encrypt_binary(QByteArray("")));
    EXPECT_FALSE(SecurityManager::decrypt_binary(QByteArray()));
    EXPECT_EQ(captured(), QString());
    // A blank is not empty: it is a secret like any other.
    EXPECT_EQ(SecurityManager::decrypt(*SecurityManager::encrypt(QStringLiteral(" "))), QStringLiteral(" "));
}

TEST(SecurityFlatpakDetection, InfoFileOrNonEmptyId) {
    QTemporaryFile info;
    ASSERT_TRUE(info.open());
    const QString missing = info.fileName() + QStringLiteral(".missing");
    EXPECT_TRUE(SecurityManager::is_flatpak(info.fileName(), QString()));
    EXPECT_TRUE(SecurityManager::is_flatpak(info.fileName(), QStringLiteral("org.tarvalo.Tarvalo")));
    EXPECT_TRUE(SecurityManager::is_flatpak(missing, QStringLiteral("org.tarvalo.Tarvalo")));
    EXPECT_FALSE(SecurityManager::is_flatpak(missing, QString()));
    EXPECT_FALSE(SecurityManager::is_flatpak(missing, QStringLiteral("")));
}

TEST(SecurityMachineKey, TextAndKeyFromMachineProperties) {
    EXPECT_EQ(SecurityManager::machine_text(0xA1B2C3D4E5F6ULL, QStringLiteral("biuro-1"), QStringLiteral("x86_64")),
              QStringLiteral("177789161760246biuro-1x86_64"));
    EXPECT_EQ(SecurityManager::machine_text(0xFFFFFFFFFFFFULL, QStringLiteral("h"), QStringLiteral("aarch64")),
              QStringLiteral("281474976710655haarch64"));
    EXPECT_EQ(SecurityManager::machine_text(0, QStringLiteral("h"), QStringLiteral("AMD64")), QStringLiteral("0hAMD64"));

    const QByteArray a = SecurityManager::machine_key(QStringLiteral("177789161760246biuro-1x86_64"));
    EXPECT_EQ(a.size(), 44);
    EXPECT_TRUE(fernet::parse_key(a));
    EXPECT_EQ(a, SecurityManager::machine_key(QStringLiteral("177789161760246biuro-1x86_64")));
    EXPECT_NE(a, SecurityManager::machine_key(QStringLiteral("177789161760246biuro-2x86_64")));
    EXPECT_NE(a, SecurityManager::machine_key(QStringLiteral("177789161760247biuro-1x86_64")));
}

// Outside Flatpak too the key is random and kept in the owner-only key file:
// never the key derived from the computer's address and name, which anyone
// knowing them could work out.
TEST_F(SecurityTest, OutsideFlatpakTheKeyIsARandomKeyFileNotOneDerivedFromTheComputer) {
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info"))) GTEST_SKIP() << "running inside Flatpak";
    TempDataDir data;
    qunsetenv("FLATPAK_ID");
    const QString key_file = SecurityManager::key_file_path();
    start_capture();
    const auto token = SecurityManager::encrypt(QStringLiteral("token KSeF"));
    EXPECT_EQ(captured(), QStringLiteral("SECURITY INFO: Generowanie nowego losowego klucza w: ") + key_file + QLatin1Char('\n'));
    ASSERT_TRUE(token);
    const QByteArray key = read_file(key_file);
    ASSERT_TRUE(fernet::parse_key(key));
    EXPECT_EQ(file_mode(key_file), 0600u);
    EXPECT_NE(key, SecurityManager::machine_key(SecurityManager::current_machine_text()));
    EXPECT_EQ(python_fernet_decrypt(key, {token->toLatin1()}), QList<QByteArray>{QByteArray("token KSeF")});
    // A later run reads it with the same file, and the derived key reads nothing.
    SecurityManager::forget_key();
    EXPECT_EQ(SecurityManager::decrypt(*token), QStringLiteral("token KSeF"));
    ASSERT_TRUE(SecurityManager::use_key(SecurityManager::machine_key(SecurityManager::current_machine_text())));
    start_capture();
    EXPECT_FALSE(SecurityManager::decrypt(*token));
    captured();
}

TEST_F(SecurityFlatpakKey, FirstUseWritesAnOwnerOnlyKeyFileThatLaterRunsReuse) {
    EXPECT_EQ(key_file_, QDir(data_->path()).filePath(QStringLiteral("Tarvalo/app_secret.key")));
    start_capture();
    const auto token = SecurityManager::encrypt(QStringLiteral("Zażółć"));
    EXPECT_EQ(captured(), kGenerating + key_file_ + QLatin1Char('\n'));
    ASSERT_TRUE(token);

    const QByteArray key = read_file(key_file_);
    EXPECT_EQ(key.size(), 44);  // no line break
    EXPECT_TRUE(fernet::parse_key(key));
    EXPECT_EQ(file_mode(key_file_), 0600u);

    SecurityManager::forget_key();
    start_capture();
    EXPECT_EQ(SecurityManager::decrypt(*token), QStringLiteral("Zażółć"));
    EXPECT_EQ(captured(), QString());
    EXPECT_EQ(read_file(key_file_), key);
    // The file holds the key itself: another Fernet implementation reads the token with it.
    EXPECT_EQ(python_fernet_decrypt(key, {token->toLatin1()}), QList<QByteArray>{QByteArray("Zażółć")});
}

TEST_F(SecurityFlatpakKey, SurroundingWhiteSpaceInTheKeyFileIsIgnored) {
    const QByteArray key = fernet::generate_key();
    write_file(key_file_, "\n  " + key + " \r\n");
    const auto tokens = python_fernet_encrypt(key, {QByteArray("sekret")});
    ASSERT_EQ(tokens.size(), 1);
    start_capture();
    EXPECT_EQ(SecurityManager::decrypt(QString::fromLatin1(tokens[0])), QStringLiteral("sekret"));
    EXPECT_EQ(captured(), QString());
    EXPECT_EQ(read_file(key_file_), "\n  " + key + " \r\n");  // left as it was
}

TEST_F(SecurityFlatpakKey, BlankOrDamagedKeyFileIsReplacedAndOldSecretsAreLost) {
    struct Case { QByteArray content; QString warning; };
    const Case cases[] = {
        {" \n\t ", QStringLiteral("SECURITY WARNING: Key file is empty.")},
        {"", QStringLiteral("SECURITY WARNING: Key file is empty.")},
        {"to-nie-jest-klucz", QStringLiteral("SECURITY WARNING: Key file is invalid.")},
    };
    for (const Case &c : cases) {
        SecurityManager::forget_key();
        QFile::remove(key_file_);
        const auto old_token = SecurityManager::encrypt(QStringLiteral("stary sekret"));
        ASSERT_TRUE(old_token);
        write_file(key_file_, c.content);
        QFile::setPermissions(key_file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

        SecurityManager::forget_key();
        start_capture();
        EXPECT_FALSE(SecurityManager::decrypt(*old_token));
        const QStringList out = lines_of(captured());
        ASSERT_EQ(out.size(), 3) << c.content.constData();
        EXPECT_EQ(out[0], c.warning);
        EXPECT_EQ(out[1], kGenerating + key_file_);
        EXPECT_TRUE(out[2].startsWith(kDecryptPrefix));

        const QByteArray replacement = read_file(key_file_);
        EXPECT_TRUE(fernet::parse_key(replacement)) << replacement.constData();
        EXPECT_EQ(file_mode(key_file_), 0600u);
        const auto fresh = SecurityManager::encrypt(QStringLiteral("nowy sekret"));
        SecurityManager::forget_key();
        EXPECT_EQ(SecurityManager::decrypt(*fresh), QStringLiteral("nowy sekret"));
    }
}

TEST_F(SecurityFlatpakKey, UnreadableAndUnwritableKeyFileStillGivesAKeyForThisRun) {
    ASSERT_TRUE(QDir().mkpath(key_file_));  // a directory where the file should be
    start_capture();
    const auto token = SecurityManager::encrypt(QStringLiteral("sekret"));
    const QStringList out = lines_of(captured());
    ASSERT_EQ(out.size(), 3) << out.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("SECURITY ERROR: Błąd odczytu klucza (Flatpak): "))) << out[0].toStdString();
    EXPECT_EQ(out[1], kGenerating + key_file_);
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("SECURITY ERROR: Błąd zapisu klucza (Flatpak): "))) << out[2].toStdString();
    ASSERT_TRUE(token);
    EXPECT_EQ(SecurityManager::decrypt(*token), QStringLiteral("sekret"));
}

TEST_F(SecurityFlatpakKey, ThreadsStartingTogetherShareOneKey) {
    constexpr int kThreads = 8;
    std::vector<std::optional<QString>> tokens(kThreads);
    start_capture();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&tokens, i] { tokens[i] = SecurityManager::encrypt(QString::number(i)); });
        for (auto &t : threads) t.join();
    }
    EXPECT_EQ(lines_of(captured()), QStringList{kGenerating + key_file_});
    SecurityManager::forget_key();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(tokens[i]) << i;
        EXPECT_EQ(SecurityManager::decrypt(*tokens[i]), QString::number(i));
    }
}
