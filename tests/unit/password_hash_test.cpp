/*
 * Checks how passwords are turned into stored texts and matched against them again. A new text has
 * four parts joined by "$": scheme, iteration count, salt and derived key, so verify_password can
 * repeat the derivation from the text itself. It also accepts a bare SHA-1 digest. Its optional
 * flag asks the caller to store a new hash, and is set when the password matches a text that is a
 * SHA-1 digest or has a lower count than today's.
 */
#include "logic/password_hash.h"
#include "support/test_env.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

TEST(PasswordHash, NewHashIsSaltedSelfDescribingAndFitsTheColumn) {
    const QString password = QStringLiteral("Tajne hasło 1");
    const QString a = hash_password(password);
    const QString b = hash_password(password);
    EXPECT_NE(a, b);  // a salt per hash
    // The scheme name takes 13 characters, the separators 3, the padded base64 of 16 and 32 bytes
    // 24 and 44. That makes 84, which leaves 16 for the iteration count.
    EXPECT_LE(a.size(), 100);
    const QStringList parts = a.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4) << a.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2_sha256"));
    EXPECT_EQ(parts[1], QString::number(kPasswordIterations));
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);

    // The flag starts as true so that the check below proves verify_password cleared it, not that
    // it was left untouched.
    bool upgrade = true;
    EXPECT_TRUE(verify_password(password, a, &upgrade));
    EXPECT_FALSE(upgrade);
    EXPECT_TRUE(verify_password(password, b, nullptr));
    // Case, a Polish letter and a trailing space all count: the password is neither folded nor
    // trimmed before hashing. The last entry is a null string.
    for (const QString &wrong : {QStringLiteral("tajne hasło 1"), QStringLiteral("TAJNE HASŁO 1"),
                                 QStringLiteral("Tajne haslo 1"), QStringLiteral("Tajne hasło 1 "), QString()}) {
        upgrade = true;
        EXPECT_FALSE(verify_password(wrong, a, &upgrade)) << wrong.toStdString();
        EXPECT_FALSE(upgrade);
    }
}

TEST(PasswordHash, DerivationMatchesPythonHashlib) {
    const QString password = QStringLiteral("Zażółć gęślą jaźń");
    const QStringList parts = hash_password(password, 1000).split(QLatin1Char('$'));
    // The salt differs on each run, so the expected key cannot be a constant; Python derives it
    // from the salt and count in the text. The password travels as the hex of its UTF-8 bytes, so
    // the encoding of command-line arguments cannot alter its letters.
    ASSERT_EQ(parts.size(), 4);
    const ProcessResult r = run_program(
        system_python(),
        {QStringLiteral("-c"),
         QStringLiteral("import base64,hashlib,sys; print(base64.b64encode(hashlib.pbkdf2_hmac('sha256', "
                        "bytes.fromhex(sys.argv[1]), base64.b64decode(sys.argv[2]), int(sys.argv[3]))).decode())"),
         QString::fromLatin1(password.toUtf8().toHex()), parts[2], parts[1]});
    ASSERT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(r.out_text().trimmed(), parts[3]);
}

TEST(PasswordHash, LegacySha1DigestsStillLogInAndAskForUpgrade) {
    // SHA-1 of "password", the form earlier databases hold.
    const QString stored = QStringLiteral("5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");
    EXPECT_EQ(legacy_sha1_hex(QStringLiteral("password")), stored);
    // UTF-8 bytes, not Latin-1 or UTF-16 (reference value from hashlib).
    EXPECT_EQ(legacy_sha1_hex(QStringLiteral("Zażółć")), QStringLiteral("ea3b304f031587dcf73b2154e7c9b0d2e096de46"));
    bool upgrade = false;
    EXPECT_TRUE(verify_password(QStringLiteral("password"), stored, &upgrade));
    EXPECT_TRUE(upgrade);
    for (const QString &wrong : {QStringLiteral("Password"), QStringLiteral("PASSWORD"), QStringLiteral("password ")}) {
        upgrade = true;
        EXPECT_FALSE(verify_password(wrong, stored, &upgrade)) << wrong.toStdString();
        EXPECT_FALSE(upgrade);
    }
    // The digest is compared as stored, lower case.
    EXPECT_FALSE(verify_password(QStringLiteral("password"), stored.toUpper(), &upgrade));
}

TEST(PasswordHash, FewerIterationsThanTodayVerifyAndAskForUpgrade) {
    const QString old = hash_password(QStringLiteral("hasło"), 1000);
    bool upgrade = false;
    // The count is taken from the stored text; deriving with today's count would give another key
    // and lock the user out.
    EXPECT_TRUE(verify_password(QStringLiteral("hasło"), old, &upgrade));
    EXPECT_TRUE(upgrade);
    // The flag is still true from the call above and must be cleared, or a caller could replace
    // the stored hash with one of a wrong password.
    EXPECT_FALSE(verify_password(QStringLiteral("Hasło"), old, &upgrade));
    EXPECT_FALSE(upgrade);
}

TEST(PasswordHash, MalformedStoredTextsNeverMatch) {
    const QString good = hash_password(QStringLiteral("x"), 1000);
    const QStringList p = good.split(QLatin1Char('$'));
    const QString sha = legacy_sha1_hex(QStringLiteral("x"));
    // Each entry breaks one rule: a digest of 39 or 41 digits instead of 40, an unknown scheme, a
    // fifth part. "01000" has the value of the right count, so parsing alone would let it match.
    // 99999999999 does not fit a 32-bit int. Twenty base64 characters decode to 15 bytes, not 32.
    // The last entry is the password itself as plain text.
    const QStringList stored{
        QString(), QStringLiteral(""), sha.left(39), sha + QLatin1Char('0'), QStringLiteral(" ") + sha,
        QStringLiteral("pbkdf2_sha1$") + p.mid(1).join(QLatin1Char('$')),
        QStringList{p[0], QStringLiteral("0"), p[2], p[3]}.join(QLatin1Char('$')),
        QStringList{p[0], QStringLiteral("-1000"), p[2], p[3]}.join(QLatin1Char('$')),
        QStringList{p[0], QStringLiteral("01000"), p[2], p[3]}.join(QLatin1Char('$')),
        QStringList{p[0], QStringLiteral("99999999999"), p[2], p[3]}.join(QLatin1Char('$')),
        QStringList{p[0], p[1], QString(), p[3]}.join(QLatin1Char('$')),
        QStringList{p[0], p[1], p[2], p[3].left(20)}.join(QLatin1Char('$')),
        QStringList{p[0], p[1], p[2], QStringLiteral("!!!")}.join(QLatin1Char('$')),
        good + QStringLiteral("$extra"),
        QStringLiteral("x"),
    };
    // The unaltered text has to match first; otherwise the refusals below would prove nothing
    // about the alterations.
    ASSERT_TRUE(verify_password(QStringLiteral("x"), good));
    for (const QString &s : stored) {
        bool upgrade = true;
        EXPECT_FALSE(verify_password(QStringLiteral("x"), s, &upgrade)) << s.toStdString();
        EXPECT_FALSE(upgrade) << s.toStdString();
    }
}
