// Each KSeF workflow (send, UPO, synchronisation) through the command line
// against every fault ksef-sim plays: it completes, or fails with a Polish
// message; no KSeF number is stored that the stand-in did not issue, and no
// received invoice is lost or stored twice.
#include "database/database.h"
#include "logic/clock.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/ksef_number.h"
#include "support/fixtures.h"

using namespace tarvalo;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;

namespace {

class KsefFaultMatrix : public KsefSimTest {
protected:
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
                             {QStringLiteral("TARVALO_KSEF_URL=") + sim_url(), QStringLiteral("TARVALO_KSEF_WAIT_MS=20")});
    }
    // A refusal starts with a Polish sentence, never with Qt's or the system's English.
    static void expect_polish_failure(const test::ProcessResult &r, const std::string &what) {
        const QString first = r.err_text().trimmed().section(QLatin1Char('\n'), -1);
        EXPECT_FALSE(first.isEmpty()) << what;
        for (const char *english : {"Connection", "Host ", "Error", "Socket", "Network", "Operation", "Unknown", "Server"})
            EXPECT_FALSE(first.startsWith(QLatin1String(english))) << what << ": " << first.toStdString();
    }
    qint64 invoice_id_ = 0;
};

// A fault and what it must leave: transient faults are ridden out by the
// client's retries, lasting ones stop the workflow they hit (with a Polish
// sentence) and no other.
struct FaultCase {
    const char *name;
    const char *fault;
    bool send_ok;
    bool upo_ok;
};

const FaultCase kFaults[] = {
    {"none", "", true, true},
    {"SessionOpen503", "5xx,path=/sessions/online,status=503", true, true},
    {"SessionOpen503Lasting", "5xx,path=/sessions/online,method=POST,status=503,count=0", false, false},
    {"TokenLogin503", "5xx,path=/auth/ksef-token,status=503", true, true},
    {"RedeemDropped", "drop,path=/auth/token/redeem", true, true},
    {"Invoices500Twice", "5xx,path=/invoices,status=500,count=2", true, true},
    {"RateLimited", "429,retry-after=1", true, true},
    {"ChallengeDroppedTwice", "drop,path=/auth/challenge,count=2", true, true},
    {"StatusReadsDropped", "drop,path=/sessions/,method=GET,count=4", true, true},
    {"SessionPostsDropped", "drop,path=/sessions/online,method=POST,count=30", false, false},
    {"SlowAnswers", "slow,ms=300", true, true},
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class KsefFaultMatrixCase : public KsefFaultMatrix, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(KsefFaultMatrixCase, EveryWorkflowCompletesOrSaysWhyAndStoresNothingFalse) {
    const FaultCase &c = GetParam();
    const QString today = tarvalo::clock::today().toString(Qt::ISODate);
    const QString yesterday = tarvalo::clock::today().addDays(-1).toString(Qt::ISODate);
    QStringList options{QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--seed"),
                        QStringLiteral("4,buyer=%1").arg(kSimNip)};
    if (*c.fault) options << QStringLiteral("--fault") << QString::fromLatin1(c.fault);
    start_sim(options);
    const QString id = QString::number(invoice_id_);
    const test::ProcessResult send = cli({QStringLiteral("send"), QStringLiteral("--invoice"), id});
    const test::ProcessResult upo = cli({QStringLiteral("upo"), QStringLiteral("--invoice"), id});
    const test::ProcessResult sync =
        cli({QStringLiteral("sync"), QStringLiteral("--from"), yesterday, QStringLiteral("--to"), today});
    EXPECT_EQ(send.exit_code, c.send_ok ? 0 : 1) << send.err_text().toStdString();
    EXPECT_EQ(upo.exit_code, c.upo_ok ? 0 : 1) << upo.err_text().toStdString();
    // None of these faults lasts on the synchronisation's path.
    EXPECT_EQ(sync.exit_code, 0) << sync.err_text().toStdString();
    for (const auto &[name, r] : {std::pair{"send", &send}, std::pair{"upo", &upo}, std::pair{"sync", &sync}}) {
        if (r->exit_code != 0) expect_polish_failure(*r, name);
    }
    Session s = get_db();
    const Invoice sent = *s.get<Invoice>(invoice_id_);
    EXPECT_EQ(sent.is_sent_to_ksef, c.send_ok);
    if (c.send_ok) {
        EXPECT_TRUE(send.out_text().contains(sent.ksef_number)) << send.out_text().toStdString();
        // A stored number is one KSeF issued: of the company, with its check sum.
        EXPECT_TRUE(ksef::is_valid_ksef_number(sent.ksef_number)) << sent.ksef_number.toStdString();
        EXPECT_TRUE(sent.ksef_number.startsWith(kSimNip)) << sent.ksef_number.toStdString();
    } else {
        EXPECT_TRUE(sent.ksef_number.isEmpty()) << sent.ksef_number.toStdString();
    }
    EXPECT_EQ(!sent.upo_xml.isEmpty(), c.upo_ok);
    auto received = [&s] {
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt();
    };
    auto distinct = [&s] {
        return s.scalar(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices WHERE category = 'PURCHASE'")).toInt();
    };
    EXPECT_EQ(received(), 4);
    EXPECT_EQ(distinct(), 4);
    // The next run adds nothing.
    const test::ProcessResult again =
        cli({QStringLiteral("sync"), QStringLiteral("--from"), yesterday, QStringLiteral("--to"), today});
    EXPECT_EQ(again.exit_code, 0) << again.err_text().toStdString();
    EXPECT_EQ(received(), 4);
    EXPECT_EQ(distinct(), 4);
}

INSTANTIATE_TEST_SUITE_P(Faults, KsefFaultMatrixCase, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

}  // namespace
