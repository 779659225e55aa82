// Synchronisations that meet KSeF's limits and other writers: a backlog under
// the download limit (an export package), a rate limit waited out or resumed
// by the next run, two runs at once, and a sales document whose number a
// different local invoice holds.
#include "database/database.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/set_aside.h"
#include "ksef/sync_lock.h"
#include "ksef/sync_run.h"
#include "logic/clock.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <future>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;

namespace {

const QString kBuyerNip = QStringLiteral("1111111111");

class KsefBacklogTest : public KsefSimTest {
protected:
    // The company is the buyer of every seeded document (accepted yesterday, one a minute).
    void start_with_purchases(int count, QStringList options = {}) {
        {
            Session s = get_db();
            s.exec(QStringLiteral("UPDATE company_config SET nip = ?"), {kBuyerNip});
            s.commit();
        }
        config_.nip = kBuyerNip;
        options << QStringLiteral("--seed") << QStringLiteral("%1,buyer=%2,from=%3").arg(count).arg(kBuyerNip, yesterday());
        start_sim(options);
    }
    static QString yesterday() { return tarvalo::clock::today().addDays(-1).toString(Qt::ISODate); }
    SyncRange range(InvoiceCategory category = InvoiceCategory::PURCHASE) const {
        return SyncRange{config_, category, yesterday(), tarvalo::clock::today().toString(Qt::ISODate)};
    }
    static qint64 count(const QString &sql, const QVariantList &binds = {}) {
        Session s = get_db();
        return s.scalar(sql, binds).toLongLong();
    }
    // Requests of the log whose address ends with `path_end` (a pattern).
    int requests_to(const QString &method, const QString &path_end) const {
        const QRegularExpression line(QStringLiteral("^REQUEST: %1 \\S*%2$").arg(method, path_end),
                                      QRegularExpression::MultilineOption);
        return static_cast<int>(log_of_this_test().count(line));
    }
};

TEST_F(KsefBacklogTest, OneHundredEightyUnderTheDownloadLimitComeInOneExportPackage) {
    start_with_purchases(180, {QStringLiteral("--download-limit"), QStringLiteral("64")});
    QStringList progress;
    const SyncOutcome out = run_ksef_sync(range(), {[&](const QString &t) { progress << t; }, nullptr, nullptr}, fast());
    EXPECT_EQ(out.stored, 180);
    EXPECT_EQ(out.set_aside, 0);
    EXPECT_TRUE(out.complete);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")), 180);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices")), 180);
    // Every item and amount of the documents, not only the rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoice_items")), 180);
    EXPECT_EQ(count(QStringLiteral("SELECT CAST(ROUND(SUM(total_gross) * 100) AS INTEGER) FROM invoices")), 180 * 12300);
    EXPECT_TRUE(progress.contains(QStringLiteral("Pobieranie paczki faktur z KSeF...")));
    EXPECT_EQ(requests_to(QStringLiteral("GET"), QStringLiteral("/invoices/ksef/\\S+")), 0);
    EXPECT_EQ(requests_to(QStringLiteral("POST"), QStringLiteral("/invoices/exports")), 1);
    EXPECT_GE(requests_to(QStringLiteral("GET"), QStringLiteral("/invoices/exports/\\S+")), 1);
    // The part's pre-signed link is not written whole.
    EXPECT_FALSE(log_of_this_test().contains(QStringLiteral("?sig=")));

    // Nothing new: the next run downloads nothing.
    EXPECT_EQ(run_ksef_sync(range(), {}, fast()).stored, 0);
}

TEST_F(KsefBacklogTest, PackagesCutByTheirLimitAreFollowedUpFromTheLastStorageDate) {
    start_with_purchases(25, {QStringLiteral("--export-limit"), QStringLiteral("10")});
    const SyncOutcome out = run_ksef_sync(range(), {}, fast());
    EXPECT_EQ(out.stored, 25);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices")), 25);
    EXPECT_EQ(requests_to(QStringLiteral("POST"), QStringLiteral("/invoices/exports")), 3);  // 10, 10 and 5
}

TEST_F(KsefBacklogTest, RateLimitIsWaitedOutOrLeftToTheNextRunThatGoesOnFromThere) {
    // Four downloads per two seconds; six new documents come one by one.
    start_with_purchases(6, {QStringLiteral("--download-limit"), QStringLiteral("4,window=2")});
    SyncSettings impatient;
    impatient.max_resume_wait_s = 0;
    QStringList progress;
    const SyncOutcome first = run_ksef_sync(range(), {[&](const QString &t) { progress << t; }, nullptr, nullptr}, fast(), impatient);
    EXPECT_EQ(first.stored, 4);
    EXPECT_FALSE(first.complete);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 4);
    static const QRegularExpression resume(QStringLiteral("^Pobrano 4 z 6; wznowienie za [12] s$"));
    EXPECT_EQ(progress.filter(resume).size(), 1) << progress.join(QLatin1Char('\n')).toStdString();

    // Without a start date the next run goes on from where this one stopped,
    // waits the limit out and ends with all six.
    SyncRange go_on = range();
    go_on.start_date.clear();
    progress.clear();
    const SyncOutcome second = run_ksef_sync(go_on, {[&](const QString &t) { progress << t; }, nullptr, nullptr}, fast());
    EXPECT_EQ(second.stored, 2);
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices")), 6);
}

TEST_F(KsefBacklogTest, TwoRunsAtOnceStoreEachDocumentOnce) {
    start_with_purchases(45);
    const QStringList args{QStringLiteral("ksef"), QStringLiteral("sync"), QStringLiteral("--from"), yesterday()};
    const QStringList env{QStringLiteral("TARVALO_KSEF_URL=") + sim_url()};
    auto a = std::async(std::launch::async, [&] { return test::run_cli(data_->db_path(), args, env); });
    auto b = std::async(std::launch::async, [&] { return test::run_cli(data_->db_path(), args, env); });
    const test::ProcessResult ra = a.get(), rb = b.get();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 45);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices")), 45);
    // Each finished its own way: both ran (one after the other) or one was turned away.
    for (const test::ProcessResult *r : {&ra, &rb}) {
        if (r->exit_code == 0) continue;
        EXPECT_EQ(r->exit_code, 1) << r->err_text().toStdString();
        EXPECT_TRUE(r->err_text().contains(kSyncRunningText)) << r->err_text().toStdString();
    }
    EXPECT_TRUE(ra.exit_code == 0 || rb.exit_code == 0);

    // Inside one program the lock is as real: a second run is refused while the first holds it.
    SyncLock held;
    try {
        run_ksef_sync(range(), {}, fast());
        FAIL() << "a second run started";
    } catch (const KsefError &e) {
        EXPECT_EQ(e.message(), kSyncRunningText);
    }
}

TEST_F(KsefBacklogTest, SalesDocumentUnderTheNumberOfAnotherLocalInvoiceIsListedAsAConflict) {
    // The company sold these three; two of their numbers are already kept here.
    start_sim({QStringLiteral("--seed"), QStringLiteral("3,seller=%1,buyer=%2,from=%3").arg(test::kSimNip, kBuyerNip, yesterday())});
    QStringList numbers, invoice_numbers;
    {
        KsefClient client(config_, {}, fast());
        client.authenticate(test::kSimNip);
        const QJsonArray listed = client
                                      .get_invoice_list(QDateTime(tarvalo::clock::today().addDays(-1), QTime(0, 0)),
                                                        QDateTime(tarvalo::clock::today(), QTime(23, 59, 59)),
                                                        QStringLiteral("subject1"))
                                      .value(QStringLiteral("invoices"))
                                      .toArray();
        for (const QJsonValue &v : listed) {
            numbers << v.toObject().value(QStringLiteral("ksefNumber")).toString();
            invoice_numbers << v.toObject().value(QStringLiteral("invoiceNumber")).toString();
        }
    }
    ASSERT_EQ(numbers.size(), 3);
    {
        Session s = get_db();
        Invoice same = Invoice::new_record();  // this very invoice, typed in here: same amounts
        same.category = InvoiceCategory::SALES;
        same.number = invoice_numbers[0];
        same.total_net = 100.0;
        same.total_gross = 123.0;
        s.insert(same);
        Invoice other = Invoice::new_record();  // another invoice under the same number
        other.category = InvoiceCategory::SALES;
        other.number = invoice_numbers[1];
        other.total_net = 500.0;
        other.total_gross = 615.0;
        s.insert(other);
        s.commit();
    }
    const test::ProcessResult run = test::run_cli(
        data_->db_path(), {QStringLiteral("ksef"), QStringLiteral("sync"), QStringLiteral("--from"), yesterday(), QStringLiteral("--sales")},
        {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    EXPECT_EQ(run.exit_code, 3) << run.err_text().toStdString();
    EXPECT_TRUE(run.out_text().contains(QStringLiteral("Pobrano nowych faktur: 2\n"))) << run.out_text().toStdString();
    EXPECT_TRUE(run.out_text().contains(numbers[1] + QStringLiteral(" [konflikt]: Faktura sprzedaży ") + invoice_numbers[1]))
        << run.out_text().toStdString();
    EXPECT_FALSE(run.err_text().contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE number = ? AND ksef_number = ?"),
                    {invoice_numbers[0], numbers[0]}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE number = ? AND (ksef_number IS NULL OR ksef_number = '')"),
                    {invoice_numbers[1]}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number = ?"), {numbers[2]}), 1);
    Session s = get_db();
    const std::vector<SetAsideDocument> aside = set_aside_documents(s, QStringLiteral("SALES"));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].kind, SetAsideKind::Conflict);
    EXPECT_EQ(aside[0].ksef_number, numbers[1]);
}

}  // namespace
