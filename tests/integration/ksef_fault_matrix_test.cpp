// Each KSeF workflow (send, UPO, synchronisation) through the command line
// against every fault ksef-sim plays: it completes, or fails with a Polish
// message; no KSeF number is stored that the stand-in did not issue, and no
// received invoice is lost or stored twice.
#include "database/database.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/ksef_number.h"
#include "support/fixtures.h"

using namespace tarvalo;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;

namespace {

class KsefFaultMatrix : public KsefSimTest {
protected:
    // The base set-up comes first because config_ and the database it prepares are used below. The
    // commit matters: the command line opens the database by its path and would not see an
    // uncommitted invoice.
    void SetUp() override {
        KsefSimTest::SetUp();
        Session s = get_db();
        const Contractor buyer = complete_company(s);
        test::InvoiceDraft draft = test::invoice_draft(test::InvoiceKind::Transfer, config_, buyer, QStringLiteral("FV/7/2026"));
        invoice_id_ = test::insert_invoice(s, draft).id;
        s.commit();
    }
    test::ProcessResult cli(const QStringList &args) {
        return test::run_cli(data_->db_path(), QStringList{QStringLiteral("ksef")} + args,
                             {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    }
    // A refusal starts with a Polish sentence, never with Qt's or the system's English.
    static void expect_polish_failure(const test::ProcessResult &r, const std::string &what) {
        // Section -1 is the last line of the error text. trimmed() must run before it, since
        // "a\nb\n" would otherwise give an empty last section instead of "b".
        const QString first = r.err_text().trimmed().section(QLatin1Char('\n'), -1);
        EXPECT_FALSE(first.isEmpty()) << what;
        for (const char *english : {"Connection", "Host ", "Error", "Socket", "Network", "Operation", "Unknown", "Server"})
            EXPECT_FALSE(first.startsWith(QLatin1String(english))) << what << ": " << first.toStdString();
    }
    qint64 invoice_id_ = 0;
};

TEST_F(KsefFaultMatrix, EveryWorkflowCompletesOrSaysWhyAndStoresNothingFalse) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    // The empty first entry is the control run: it adds no --fault option, so the checks are also
    // exercised without any disturbance.
    const QStringList faults = {
        QString(),
        QStringLiteral("5xx,path=/sessions/online,status=503"),
        QStringLiteral("5xx,path=/invoices,status=500,count=2"),
        QStringLiteral("429,retry-after=1"),
        QStringLiteral("drop,path=/auth/challenge,count=2"),
        QStringLiteral("drop,path=/sessions/,method=GET,count=4"),
        QStringLiteral("drop,path=/sessions/online,method=POST,count=30"),
        QStringLiteral("slow,ms=300"),
    };
    for (const QString &fault : faults) {
        SCOPED_TRACE(fault.toStdString());
        // Four invoices are seeded with the company's NIP as buyer; the received counts of 4
        // further down depend on this number.
        QStringList options{QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--seed"),
                            QStringLiteral("4,buyer=%1").arg(kSimNip)};
        if (!fault.isEmpty()) options << QStringLiteral("--fault") << fault;
        start_sim(options);
        {
            // The same invoice is reused, so a number left by the previous fault would satisfy the
            // checks falsely. Purchases are deleted so that the count starts at 0. The block ends
            // the session before the commands open the same database.
            Session s = get_db();
            s.exec(QStringLiteral("UPDATE invoices SET ksef_number = NULL, is_sent_to_ksef = 0, upo_datum = NULL, "
                                  "upo_xml = NULL, upo_url = NULL WHERE id = ?"),
                   {invoice_id_});
            s.exec(QStringLiteral("DELETE FROM invoices WHERE category = 'PURCHASE'"));
            s.commit();
        }
        const QString id = QString::number(invoice_id_);
        // All three commands run whatever the earlier ones returned. After a failed send the UPO
        // command finds no number and refuses with exit code 1, which is an accepted outcome here.
        const test::ProcessResult send = cli({QStringLiteral("send"), QStringLiteral("--invoice"), id});
        const test::ProcessResult upo = cli({QStringLiteral("upo"), QStringLiteral("--invoice"), id});
        const test::ProcessResult sync =
            cli({QStringLiteral("sync"), QStringLiteral("--from"), yesterday, QStringLiteral("--to"), today});
        for (const auto &[name, r] : {std::pair{"send", &send}, std::pair{"upo", &upo}, std::pair{"sync", &sync}}) {
            EXPECT_TRUE(r->exit_code == 0 || r->exit_code == 1) << name << ": " << r->exit_code;
            if (r->exit_code != 0) expect_polish_failure(*r, name);
        }
        Session s = get_db();
        const Invoice sent = *s.get<Invoice>(invoice_id_);
        // Success claimed by the exit code must agree with the row, and the printed number must be
        // the stored one. A failed send skips this, but any number it left is still checked below.
        if (send.exit_code == 0) {
            EXPECT_TRUE(sent.is_sent_to_ksef);
            EXPECT_TRUE(send.out_text().contains(sent.ksef_number));
        }
        // A stored number is one KSeF issued: of the company, with its check sum.
        if (!sent.ksef_number.isEmpty()) {
            EXPECT_TRUE(ksef::is_valid_ksef_number(sent.ksef_number)) << sent.ksef_number.toStdString();
            EXPECT_TRUE(sent.ksef_number.startsWith(kSimNip)) << sent.ksef_number.toStdString();
        }
        const int received = s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt();
        // COUNT(DISTINCT) skips NULL, so this catches a purchase without a number as well as a
        // doubled one: four rows with one NULL give 3 against 4.
        const int distinct = s.scalar(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices WHERE category = 'PURCHASE'")).toInt();
        EXPECT_EQ(distinct, received);
        EXPECT_TRUE(received == 0 || received == 4) << received;  // a batch is whole or not there
        if (sync.exit_code == 0) {
            EXPECT_EQ(received, 4);
        }
        // Nothing is lost or doubled: once the faults are used up, a run completes the batch, and the next adds nothing.
        for (int run = 0; run < 2; ++run) {
            const test::ProcessResult more =
                cli({QStringLiteral("sync"), QStringLiteral("--from"), yesterday, QStringLiteral("--to"), today});
            // A repeat may still meet a fault that is not used up, so failure is tolerated as long
            // as its message is Polish; the counts are checked only after a success.
            if (more.exit_code != 0) {
                expect_polish_failure(more, "sync again");
                continue;
            }
            EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt(), 4);
            EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices WHERE category = 'PURCHASE'")).toInt(), 4);
        }
    }
}

}  // namespace
