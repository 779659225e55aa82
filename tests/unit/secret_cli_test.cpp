// tarvalo-cli secret: black-box runs of the built program, each a separate run
// of the program, with the key file shared with python's Fernet.
#include "support/python_fernet.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvalo::test;

namespace {
class SecretCli : public ::testing::Test {
protected:
    QString key_file() const { return QDir(dir_.path()).filePath(QStringLiteral("Tarvalo/app_secret.key")); }
    QStringList flatpak_env() const {
        return {QStringLiteral("XDG_CONFIG_HOME=") + dir_.path(), QStringLiteral("FLATPAK_ID=org.tarvalo.Test")};
    }
    QStringList machine_env() const {
        return {QStringLiteral("XDG_CONFIG_HOME=") + dir_.path(), QStringLiteral("FLATPAK_ID=")};
    }
    ProcessResult secret(const QStringList &args, const QStringList &env) const {
        return run_cli(QDir(dir_.path()).filePath(QStringLiteral("tarvalo.db")), QStringList{QStringLiteral("secret")} + args,
                       env);
    }
    void write_key(const QByteArray &key) const {
        QDir().mkpath(QFileInfo(key_file()).path());
        QFile f(key_file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(key);
        // As the program keeps it: the owner's only.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QTemporaryDir dir_;
};
}  // namespace

TEST_F(SecretCli, TokensTravelBothWaysWithPythonThroughTheKeyFile) {
    const QByteArray key = python_fernet_key();
    ASSERT_EQ(key.size(), 44) << "python3 with cryptography did not run";
    write_key(key);
    const QString text = QStringLiteral("Zażółć gęślą jaźń 🙂 token-KSeF");

    const ProcessResult enc = secret({QStringLiteral("encrypt"), text}, flatpak_env());
    ASSERT_EQ(enc.exit_code, 0) << enc.err.constData();
    EXPECT_EQ(enc.err, QByteArray()) << enc.err.constData();
    ASSERT_TRUE(enc.out.endsWith('\n'));
    EXPECT_EQ(python_fernet_decrypt(key, {enc.out.chopped(1)}), QList<QByteArray>{text.toUtf8()});

    const QList<QByteArray> tokens = python_fernet_encrypt(key, {text.toUtf8()});
    ASSERT_EQ(tokens.size(), 1);
    const ProcessResult dec = secret({QStringLiteral("decrypt"), QString::fromLatin1(tokens[0])}, flatpak_env());
    EXPECT_EQ(dec.exit_code, 0) << dec.err.constData();
    EXPECT_EQ(dec.out_text(), text + QLatin1Char('\n'));
    EXPECT_EQ(dec.err, QByteArray());
}

TEST_F(SecretCli, FirstRunCreatesTheKeyFileAndTheNextRunReadsItsToken) {
    const ProcessResult enc = secret({QStringLiteral("encrypt"), QStringLiteral("sekret")}, flatpak_env());
    ASSERT_EQ(enc.exit_code, 0) << enc.err.constData();
    // Standard output is the token alone; the notice of the new key goes to standard error.
    const QStringList lines = enc.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << enc.out.constData();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("gAAAAA"))) << enc.out.constData();
    EXPECT_EQ(enc.err_text(),
              QStringLiteral("SECURITY INFO: Flatpak detected. Generowanie nowego trwałego klucza w: ") + key_file() +
                  QLatin1Char('\n'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key_file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const ProcessResult dec = secret({QStringLiteral("decrypt"), lines[0]}, flatpak_env());
    EXPECT_EQ(dec.exit_code, 0) << dec.err.constData();
    EXPECT_EQ(dec.out_text(), QStringLiteral("sekret\n"));
}

TEST_F(SecretCli, OutsideFlatpakTheKeyFileServesEveryRun) {
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info"))) GTEST_SKIP() << "running inside Flatpak";
    const ProcessResult enc = secret({QStringLiteral("encrypt"), QStringLiteral("sekret")}, machine_env());
    ASSERT_EQ(enc.exit_code, 0) << enc.err.constData();
    const QByteArray key = [&] {
        QFile f(key_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(key.size(), 44) << "no random key file outside Flatpak";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key_file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(python_fernet_decrypt(key, {enc.out.trimmed()}), QList<QByteArray>{QByteArray("sekret")});
    const ProcessResult dec = secret({QStringLiteral("decrypt"), enc.out_text().trimmed()}, machine_env());
    EXPECT_EQ(dec.exit_code, 0) << dec.err.constData();
    EXPECT_EQ(dec.out_text(), QStringLiteral("sekret\n"));
}

TEST_F(SecretCli, FailuresEmptyInputAndUsage) {
    write_key(python_fernet_key());
    const QString token = secret({QStringLiteral("encrypt"), QStringLiteral("sekret")}, flatpak_env()).out_text().trimmed();
    ASSERT_TRUE(token.startsWith(QStringLiteral("gAAAAA"))) << token.toStdString();
    QString altered = token;
    altered[20] = altered[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    const ProcessResult bad = secret({QStringLiteral("decrypt"), altered}, flatpak_env());
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.out, QByteArray());
    EXPECT_TRUE(bad.err_text().startsWith(QStringLiteral("Błąd deszyfrowania (możliwa zmiana maszyny): ")))
        << bad.err.constData();
    EXPECT_TRUE(bad.err_text().endsWith(
        QStringLiteral("\nNie udało się odszyfrować tokenu (inny klucz lub uszkodzony token).\n")))
        << bad.err.constData();

    for (const QString &action : {QStringLiteral("encrypt"), QStringLiteral("decrypt")}) {
        const ProcessResult empty = secret({action, QString()}, flatpak_env());
        EXPECT_EQ(empty.exit_code, 0) << action.toStdString();
        EXPECT_EQ(empty.out, QByteArray()) << action.toStdString();
        EXPECT_EQ(empty.err, QByteArray()) << action.toStdString();
    }
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("encrypt")},
                                    QStringList{QStringLiteral("hash"), QStringLiteral("x")},
                                    QStringList{QStringLiteral("encrypt"), QStringLiteral("a"), QStringLiteral("b")}}) {
        const ProcessResult usage = secret(args, flatpak_env());
        EXPECT_EQ(usage.exit_code, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(usage.out, QByteArray());
        EXPECT_FALSE(usage.err.isEmpty());
    }
}
