// Secrets an older version kept under the key it derived from the computer's
// address and name are moved to the random key at the first start, once.
#include "database/database.h"
#include "logic/fernet.h"
#include "logic/security.h"
#include "support/fixtures.h"
#include "support/python_fernet.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(SecretUpgrade, SecretsUnderTheOldDerivedKeyMoveToTheRandomKeyAtTheFirstStartOnce) {
    auto dir = fresh_database();
    qunsetenv("FLATPAK_ID");
    SecurityManager::forget_key();
    const fernet::Key legacy = *fernet::parse_key(SecurityManager::machine_key(SecurityManager::current_machine_text()));
    const QByteArray pem("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n");
    const QString old_token = QString::fromLatin1(fernet::encrypt(legacy, "token-KSeF"));
    const QByteArray old_key = fernet::encrypt(legacy, pem);
    const QString foreign = QString::fromLatin1(fernet::encrypt(*fernet::parse_key(fernet::generate_key()), "cudzy"));
    {
        Session s = get_db();
        CompanyConfig c = sample_company();
        c.ksef_token = old_token;
        c.ksef_private_key_content_test = old_key;
        c.ksef_private_key_pass = foreign;  // under neither key: left as it is
        s.insert(c);
        s.commit();
    }
    QFile::remove(SecurityManager::key_file_path());

    ASSERT_EQ(run_cli(dir->db_path(), {"init"}).exit_code, 0);
    const QByteArray key = read_file(SecurityManager::key_file_path());
    ASSERT_TRUE(fernet::parse_key(key)) << "the first start makes the random key";
    const auto stored = [] {
        Session s = get_db();
        return *s.first<CompanyConfig>();
    };
    const CompanyConfig moved = stored();
    EXPECT_NE(moved.ksef_token, old_token);
    EXPECT_EQ(python_fernet_decrypt(key, {moved.ksef_token.toLatin1(), moved.ksef_private_key_content_test}),
              (QList<QByteArray>{QByteArray("token-KSeF"), pem}));
    EXPECT_THROW(fernet::decrypt(legacy, moved.ksef_token.toLatin1()), fernet::FernetError);
    EXPECT_EQ(moved.ksef_private_key_pass, foreign);

    // The next start finds nothing to move and changes nothing.
    ASSERT_EQ(run_cli(dir->db_path(), {"init"}).exit_code, 0);
    const CompanyConfig again = stored();
    EXPECT_EQ(again.ksef_token, moved.ksef_token);
    EXPECT_EQ(again.ksef_private_key_content_test, moved.ksef_private_key_content_test);
}
