// tarvalo-cli ksef test | send-file | get, black-box against ksef-sim.
#include "database/database.h"
#include "logic/clock.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/self_signed.h"
#include "support/test_env.h"

#include <QFile>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tarvalo;
using tarvalo::test::KsefSimTest;

namespace {

// Runs the command-line program against a simulator and judges it by exit code, standard output
// and standard error. The program reads its login settings from the test's database and gets the
// server address through an environment variable, so the simulator must be running and
// configuration changes committed before cli() is called. Results go to standard output and plain
// errors to standard error, while a rejected invoice is still reported as JSON on standard output
// with exit code 1.
class KsefCliTest : public KsefSimTest {
protected:
    // sim_url() is read at every call, so after a test replaces the simulator the next command
    // goes to the new one.
    test::ProcessResult cli(const QStringList &args) {
        return test::run_cli(data_->db_path(), QStringList{QStringLiteral("ksef")} + args,
                             {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    }
};

TEST_F(KsefCliTest, ConnectionTestReportsOkOrTheError) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0")});
    const test::ProcessResult ok = cli({QStringLiteral("test")});
    EXPECT_EQ(ok.exit_code, 0) << ok.err_text().toStdString();
    EXPECT_TRUE(ok.out_text().startsWith(QStringLiteral("OK"))) << ok.out_text().toStdString();
    EXPECT_TRUE(ok.out_text().contains(QStringLiteral("test")));

    // This simulator expects a different token, so the one in the configuration is now refused. It
    // is started directly and not through start_sim(), hence the explicit check that it runs.
    sim_ = test::start_ksef_sim(
        {QStringLiteral("--token"), QStringLiteral("another-token"), QStringLiteral("--auth-delay"), QStringLiteral("0")});
    ASSERT_TRUE(sim_->running()) << sim_->diagnostics().toStdString();
    const test::ProcessResult refused = cli({QStringLiteral("test")});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.out_text().isEmpty());
    // This prefix marks a login the server refused; a broken connection is reported with a
    // different one, so the test cannot pass just because the simulator is unreachable.
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral("Błąd przetwarzania sesji: "))) << refused.err_text().toStdString();
}

TEST_F(KsefCliTest, CertificateLoginPrintsOnlyTheResult) {
    // A key kept unencrypted, without a password: nothing to decrypt, nothing to report.
    const ksef::SelfSignedIdentity id =
        ksef::generate_self_signed(ksef::KeyKind::EcP256, QStringLiteral("Firma testowa"), test::kSimNip, 30);
    {
        // The block ends the session, and the commit makes the change visible to the program,
        // which opens the database on its own.
        Session s = get_db();
        auto c = *s.first<CompanyConfig>();
        c.ksef_auth_mode = QStringLiteral("CERT");
        c.ksef_cert_content_test = id.certificate_pem;
        // Stored as plain PEM, unlike a key that went through SecurityManager; the last check
        // makes sure that this is not reported as a decryption error.
        c.ksef_private_key_content_test = id.private_key_pem;
        s.update(c);
        s.commit();
    }
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0")});
    const test::ProcessResult ok = cli({QStringLiteral("test")});
    EXPECT_EQ(ok.exit_code, 0) << ok.err_text().toStdString();
    // Compared in full, line end included, so any extra line on standard output fails the test.
    EXPECT_EQ(ok.out_text(), QStringLiteral("OK - zalogowano do KSeF, środowisko: test\n"));
    EXPECT_FALSE(ok.err_text().contains(QStringLiteral("Błąd deszyfrowania"))) << ok.err_text().toStdString();
}

TEST_F(KsefCliTest, SendFilePrintsTheResultAndGetWritesTheSameBytes) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--status-delay"), QStringLiteral("0")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faktura.xml"));
    const QByteArray doc = invoice_document(QStringLiteral("FV/CLI/1"));
    {
        // The file is closed at the end of this block, which flushes it before the program reads
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc);
    }
    const test::ProcessResult sent = cli({QStringLiteral("send-file"), path});
    ASSERT_EQ(sent.exit_code, 0) << sent.out_text().toStdString() << sent.err_text().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(sent.out).object();
    // QJsonObject::keys() is sorted, so the list is alphabetical. It is also complete: a field
    // added to or dropped from the output fails here.
    EXPECT_EQ(result.keys(), (QStringList{"error", "is_duplicate", "ksef_number", "success", "timestamp", "upo_url"}));
    EXPECT_TRUE(result.value("success").toBool());
    EXPECT_FALSE(result.value("is_duplicate").toBool());
    const QString number = result.value("ksef_number").toString();
    // A KSeF number has 35 characters.
    EXPECT_EQ(number.size(), 35);
    EXPECT_TRUE(result.value("upo_url").toString().startsWith(QStringLiteral("http://127.0.0.1:")));

    const QString out = dir.filePath(QStringLiteral("pobrana.xml"));
    const test::ProcessResult got = cli({QStringLiteral("get"), number, QStringLiteral("-o"), out});
    ASSERT_EQ(got.exit_code, 0) << got.err_text().toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte, so neither sending nor fetching may reformat or re-encode the XML.
    EXPECT_EQ(f.readAll(), doc);

    const QString today = tarvalo::clock::today().toString(Qt::ISODate);
    // The same day as both bounds must still find the invoice just sent, so the range includes its
    // ends.
    const test::ProcessResult listed =
        cli({QStringLiteral("list"), QStringLiteral("--from"), today, QStringLiteral("--to"), today});
    ASSERT_EQ(listed.exit_code, 0) << listed.err_text().toStdString();
    const QJsonArray invoices = QJsonDocument::fromJson(listed.out).object().value("invoices").toArray();
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices.first().toObject().value("ksefNumber").toString(), number);

    // The same file again: a duplicate, still a success with the same number.
    const test::ProcessResult again = cli({QStringLiteral("send-file"), path});
    EXPECT_EQ(again.exit_code, 0);
    const QJsonObject dup = QJsonDocument::fromJson(again.out).object();
    EXPECT_TRUE(dup.value("is_duplicate").toBool());
    EXPECT_EQ(dup.value("ksef_number").toString(), number);
}

TEST_F(KsefCliTest, SendFileFailureIsJsonWithTheErrorAndExitOne) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--status-delay"), QStringLiteral("0")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zla.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray doc = invoice_document(QStringLiteral("FV/CLI/2"));
        // Breaks the date while leaving the XML well formed. replace() does nothing without an
        // exact match, so this text must stay in step with what invoice_document() writes.
        doc.replace("<P_1>2025-10-31</P_1>", "<P_1>nie-data</P_1>");
        f.write(doc);
    }
    const test::ProcessResult r = cli({QStringLiteral("send-file"), path});
    EXPECT_EQ(r.exit_code, 1);
    const QJsonObject result = QJsonDocument::fromJson(r.out).object();
    EXPECT_FALSE(result.value("success").toBool());
    // The key has to be present with a null value: a missing key would give an undefined value,
    // for which isNull() is false.
    EXPECT_TRUE(result.value("ksef_number").isNull());
    EXPECT_TRUE(result.value("error").toString().startsWith(QStringLiteral("Błąd przetwarzania faktury (Sesja: ")));

    // This file was never created. The failure comes from reading it, and is reported as plain
    // text on standard error instead of JSON.
    const test::ProcessResult missing = cli({QStringLiteral("send-file"), dir.filePath(QStringLiteral("brak.xml"))});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err_text().startsWith(QStringLiteral("Nie można odczytać pliku ")));
}

}  // namespace
