/*
 * Checks the figures RevenueService draws from stored documents: lump-sum tax by month and year,
 * sales by VAT rate, the VAT register and the VAT exemption limit. The RevenueTest cases start on
 * a fresh database, store invoices or a company configuration through the fixture's helpers, and
 * then compare the service's answers with sums worked out by hand. A correction is stored with its
 * new full amounts, and the service is expected to count only the change against the document
 * before it. Amounts in another currency count in złoty at the rate stored with each document.
 */
#include "database/database.h"
#include "logic/clock.h"
#include "logic/currency_rate.h"
#include "logic/revenue_service.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using tarvalo::test::day;
using tarvalo::test::NewItem;

namespace {
// Room for the rounding errors of added doubles. Several sums that pass through a VAT or currency
// rate get a wider 1e-6.
constexpr double kEps = 1e-9;

// Documents are stored and figures read through one and the same Session, so the tests need no
// commit between the two.
class RevenueTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        // The Session can be opened only once fresh_database has set up the database, hence an
        // optional filled here and not a plain member.
        db_.emplace(get_db());
    }
    Session &db() { return *db_; }

    // Stores a document with its items and returns its id. A correction passes the id of the
    // document it names as parent. Totals are not set here, unlike in purchase below.
    qint64 add(InvoiceCategory category, InvoiceType type, const QDateTime &date, std::initializer_list<NewItem> items,
               std::optional<qint64> parent = std::nullopt) {
        test::NewInvoice fields;
        fields.category = category;
        fields.type = type;
        fields.date_issue = date;
        fields.parent_id = parent;
        return test::add_invoice(db(), fields, items);
    }
    qint64 sale(InvoiceType type, const QDateTime &date, std::initializer_list<NewItem> items,
                std::optional<qint64> parent = std::nullopt) {
        return add(InvoiceCategory::SALES, type, date, items, parent);
    }
    // A purchase known by its totals only.
    qint64 purchase(InvoiceType type, const QDateTime &date, double net, double gross,
                    std::optional<qint64> parent = std::nullopt) {
        test::NewInvoice fields;
        fields.category = InvoiceCategory::PURCHASE;
        fields.type = type;
        fields.date_issue = date;
        fields.parent_id = parent;
        // There are no items behind these totals, so a figure that comes out right for such a
        // purchase was taken from the totals themselves.
        fields.total_net = net;
        fields.total_gross = gross;
        return test::add_invoice(db(), fields);
    }

    // Limits are whole złoty. Null or 0 means the company has set none, and the service then works
    // with 200,000 and 180,000. The helper inserts a row each time, so a test that calls it
    // repeatedly has to delete the old row first.
    void exempt_company(std::optional<qint64> limit = 200000, std::optional<qint64> warning = 180000) {
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("1234563218");
        c.is_vat_payer = false;
        c.vat_exemption_limit = limit;
        c.vat_warning_threshold = warning;
        db().insert(c);
    }

    std::unique_ptr<test::TempDataDir> dir_;
    // Declared after dir_ and therefore destroyed before it: the Session closes while its
    // directory still exists.
    std::optional<Session> db_;
};

// The NewItem values are price, quantity, VAT rate, lump-sum rate and stored gross. lump(1000,
// 0.12) is 1,000 net at 23 % VAT, taxed at a 12 % lump sum.
NewItem lump(double net, double rate) { return NewItem{net, 1.0, 0.23, rate, std::nullopt}; }
// Without a lump-sum rate the item adds nothing to the lump-sum figures. A null VAT rate stands
// for an exempt item, which is not the same as a rate of 0.
NewItem vat(double net, std::optional<double> rate) { return NewItem{net, 1.0, rate, std::nullopt, std::nullopt}; }

// The breakdown is a sequence of key and bucket pairs in a fixed order; the map only makes lookup
// by key easy and loses that order, so the order is checked on the sequence itself.
std::map<QString, VatBucket> buckets(const VatRegisterSummary &r) {
    return {r.sales.breakdown.begin(), r.sales.breakdown.end()};
}
}  // namespace

TEST_F(RevenueTest, EmptyMonthGivesZerosAndTheFiveBuckets) {
    RevenueService svc(db());
    const auto m = svc.get_monthly_summary(2026, 3);
    EXPECT_EQ(m.total_revenue, 0.0);
    EXPECT_EQ(m.total_tax_rounded, 0);
    EXPECT_TRUE(m.details.empty());
    const auto ytd = svc.get_ytd_tax_summary(2026, 12);
    EXPECT_EQ(ytd.total_tax_rounded, 0);
    EXPECT_TRUE(ytd.details.empty());
    const auto stats = svc.get_monthly_sales_stats(2026, 3);
    EXPECT_EQ(stats.gross, 0.0);
    EXPECT_TRUE(stats.rates.empty());
    const auto reg = svc.get_vat_register_summary(2026, 3);
    // Collected in the order the service gives them, so the comparison below checks the order of
    // the buckets as well as their presence. An empty month still has all five, each at zero.
    std::vector<QString> keys;
    for (const auto &[k, b] : reg.sales.breakdown) {
        keys.push_back(k);
        EXPECT_EQ(b.net, 0.0);
        EXPECT_EQ(b.vat, 0.0);
    }
    EXPECT_EQ(keys, (std::vector<QString>{"0.23", "0.08", "0.05", "0.0", "other"}));
    EXPECT_EQ(reg.purchases.gross, 0.0);
    EXPECT_EQ(reg.balance.vat_due, 0.0);
}

// The invoice is 1,000 and its correction says 800, so March gets 800 − 1,000 = −200 and a tax of
// −24, while January keeps its 1,000 and 120. A month already closed must not change when a
// correction comes later.
TEST_F(RevenueTest, CorrectionCountsAsItsDifferenceInItsOwnMonth) {
    const qint64 jan = sale(InvoiceType::RYCZALT, day(2026, 1, 20), {lump(1000, 0.12)});
    sale(InvoiceType::KOREKTA, day(2026, 3, 5), {lump(800, 0.12)}, jan);
    RevenueService svc(db());

    const auto january = svc.get_monthly_summary(2026, 1);
    EXPECT_DOUBLE_EQ(january.total_revenue, 1000.0);
    EXPECT_EQ(january.total_tax_rounded, 120);

    const auto march = svc.get_monthly_summary(2026, 3);
    EXPECT_NEAR(march.total_revenue, -200.0, kEps);
    ASSERT_EQ(march.details.size(), 1u);
    EXPECT_DOUBLE_EQ(march.details[0].rate, 0.12);
    EXPECT_NEAR(march.details[0].tax_calculated, -24.0, kEps);
    EXPECT_EQ(march.details[0].tax_due, -24);
    EXPECT_EQ(march.total_tax_rounded, -24);

    const auto breakdown = svc._get_period_sales_breakdown(2026, 3);
    ASSERT_EQ(breakdown.size(), 1u);
    const auto &[rates, amounts] = *breakdown.begin();
    // The breakdown is keyed by both rates, VAT first and lump sum second. One entry shows that
    // the old and the new amount met under the same key and were netted there.
    EXPECT_EQ(rates, RatePair(0.23, 0.12));
    EXPECT_NEAR(amounts.net, -200.0, kEps);
    // −200 net with 23 % VAT is −246 gross.
    EXPECT_NEAR(amounts.gross, -246.0, 1e-6);

    // The year up to March is 1,000 − 200 = 800, and 12 % of that is 96.
    const auto ytd = svc.get_ytd_tax_summary(2026, 3);
    EXPECT_NEAR(ytd.total_revenue, 800.0, kEps);
    EXPECT_NEAR(ytd.details.at(0.12), 96.0, kEps);
    EXPECT_EQ(ytd.total_tax_rounded, 96);
    // Up to February the correction is not there yet.
    EXPECT_NEAR(svc.get_ytd_tax_summary(2026, 2).total_revenue, 1000.0, kEps);

    const auto stats = svc.get_monthly_sales_stats(2026, 3);
    EXPECT_NEAR(stats.net, -200.0, kEps);
    EXPECT_NEAR(stats.vat, -46.0, 1e-6);
    EXPECT_NEAR(stats.rates.at("0.23").vat, -46.0, 1e-6);
}

TEST_F(RevenueTest, EachCorrectionCountsAgainstTheDocumentBeforeIt) {
    // Three corrections naming the same original (as imported from KSeF): each changes the one before it.
    const qint64 jan = sale(InvoiceType::VAT, day(2026, 1, 10), {vat(1000, 0.23)});
    sale(InvoiceType::KOREKTA, day(2026, 3, 2), {vat(800, 0.23)}, jan);
    sale(InvoiceType::KOREKTA, day(2026, 3, 9), {vat(900, 0.23)}, jan);
    sale(InvoiceType::KOREKTA, day(2026, 4, 9), {vat(950, 0.23)}, jan);
    RevenueService svc(db());
    // March holds two steps, 1,000 to 800 and 800 to 900, so −200 + 100 = −100. Measured against
    // the original each time, it would be −200 − 100 = −300.
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 3).net, (800.0 - 1000.0) + (900.0 - 800.0), kEps);
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 4).net, 950.0 - 900.0, kEps);
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 1).net, 1000.0, kEps);
    // The steps add up to the last stated amount: 1,000 − 200 + 100 + 50 = 950.
    EXPECT_NEAR(svc.get_ytd_revenue(2026), 950.0, kEps);
    // No lump-sum rate: no lump-sum revenue.
    EXPECT_TRUE(svc.get_monthly_summary(2026, 3).details.empty());
}

// April is the telling case: 2.5 goes to 3, where rounding halves to the even number would give 2.
// May's 3.5 goes to 4 under either rule. The April item also carries a stored gross of 99, far
// from 20 × 1.23 = 24.6, to show that the stored value wins.
TEST_F(RevenueTest, MonthlyLumpSumTaxRoundsHalvesUp) {
    // Net is price × quantity: 10 × 2 = 20 at 12.5 % gives 2.5; 28 gives 3.5.
    sale(InvoiceType::RYCZALT, day(2026, 4, 1), {NewItem{10.0, 2.0, 0.23, 0.125, 99.0}});
    sale(InvoiceType::RYCZALT, day(2026, 5, 1), {lump(28, 0.125)});
    RevenueService svc(db());
    const auto april = svc.get_monthly_summary(2026, 4);
    ASSERT_EQ(april.details.size(), 1u);
    EXPECT_DOUBLE_EQ(april.details[0].revenue, 20.0);
    EXPECT_DOUBLE_EQ(april.details[0].tax_calculated, 2.5);
    EXPECT_EQ(april.details[0].tax_due, 3);  // half a złoty and more rounds up
    EXPECT_EQ(svc.get_monthly_summary(2026, 5).details[0].tax_due, 4);
    // The stored gross value is taken as it is.
    EXPECT_DOUBLE_EQ(svc.get_monthly_sales_stats(2026, 4).gross, 99.0);
}

// Each rate's 2.4 is rounded to 2 before the month adds them, giving 4. The year adds first and
// rounds 4.8 to 5. Rounded months therefore need not add up to the rounded year.
TEST_F(RevenueTest, MonthlyFigureRoundsEachRateTheYearRoundsTheSum) {
    sale(InvoiceType::RYCZALT, day(2026, 6, 3), {lump(20, 0.12), lump(80, 0.03)});  // 2.4 + 2.4
    RevenueService svc(db());
    const auto june = svc.get_monthly_summary(2026, 6);
    ASSERT_EQ(june.details.size(), 2u);
    EXPECT_NEAR(june.details[0].tax_calculated, 2.4, kEps);
    EXPECT_NEAR(june.details[1].tax_calculated, 2.4, kEps);
    EXPECT_DOUBLE_EQ(june.total_revenue, 100.0);
    EXPECT_EQ(june.total_tax_rounded, 4);
    const auto ytd = svc.get_ytd_tax_summary(2026, 6);
    EXPECT_NEAR(ytd.total_tax_exact, 4.8, kEps);
    EXPECT_EQ(ytd.total_tax_rounded, 5);
    EXPECT_EQ(ytd.details.size(), 2u);
}

// The register sorts sales into five fixed buckets, while the monthly statistics keep a key for
// each rate met. The same seven items are read both ways to show where the two differ and that
// their VAT still agrees.
TEST_F(RevenueTest, VatRegisterBucketsAndRateKeys) {
    sale(InvoiceType::VAT, day(2026, 2, 10),
         {vat(100, 0.23), vat(10, 0.2305), vat(200, 0.08), vat(300, 0.05), vat(400, 0.0), vat(50, 0.07),
          vat(60, std::nullopt)});
    RevenueService svc(db());
    const auto reg = svc.get_vat_register_summary(2026, 2);
    const auto b = buckets(reg);
    // 0.2305 is near enough to 0.23 to share its bucket, so the net is 100 + 10. Its VAT is still
    // worked out at its own rate: 10 × 0.2305 = 2.305.
    EXPECT_NEAR(b.at("0.23").net, 110.0, kEps);
    EXPECT_NEAR(b.at("0.23").vat, 23.0 + 2.305, 1e-9);
    EXPECT_NEAR(b.at("0.08").vat, 16.0, kEps);
    EXPECT_NEAR(b.at("0.05").vat, 15.0, kEps);
    EXPECT_NEAR(b.at("0.0").net, 460.0, kEps);  // 0 % and no rate
    EXPECT_NEAR(b.at("0.0").vat, 0.0, kEps);
    // 7 % has no bucket of its own and lands in "other". Its VAT of 3.5 still counts in the total
    // below.
    EXPECT_NEAR(b.at("other").net, 50.0, kEps);
    EXPECT_NEAR(reg.sales.net, 1120.0, kEps);
    EXPECT_NEAR(reg.sales.vat, 23.0 + 2.305 + 16.0 + 15.0 + 3.5, 1e-9);
    EXPECT_NEAR(reg.balance.vat_due, reg.sales.vat, kEps);

    const auto stats = svc.get_monthly_sales_stats(2026, 2);
    std::vector<QString> keys;
    for (const auto &[k, t] : stats.rates) keys.push_back(k);
    // The statistics keep 0.2305 and 0.07 apart and put the item without a rate under "Inne",
    // whereas the register above counts it in "0.0". Keys come in text order, so the word stands
    // after the digits.
    EXPECT_EQ(keys, (std::vector<QString>{"0.0", "0.05", "0.07", "0.08", "0.23", "0.2305", "Inne"}));
    EXPECT_NEAR(stats.rates.at("Inne").net, 60.0, kEps);
    EXPECT_NEAR(stats.vat, reg.sales.vat, kEps);
}

// The three items differ in lump-sum rate, one having none, but share 23 % VAT. The statistics go
// by VAT rate alone: 100 + 50 + 10 = 160 net, and 160 × 1.23 = 196.8 gross.
TEST_F(RevenueTest, LumpSumRatesMergeIntoTheirVatRateKey) {
    sale(InvoiceType::RYCZALT, day(2026, 2, 10), {lump(100, 0.12), lump(50, 0.03), vat(10, 0.23)});
    const auto stats = RevenueService(db()).get_monthly_sales_stats(2026, 2);
    ASSERT_EQ(stats.rates.size(), 1u);
    EXPECT_NEAR(stats.rates.at("0.23").net, 160.0, kEps);
    EXPECT_NEAR(stats.rates.at("0.23").gross, 196.8, 1e-9);
}

// The two sides have different rules: INNE is left out of sales but counted among purchases, and
// PODATEK is left out of both. The left-out amounts are large, so a wrongly counted document would
// show at once.
TEST_F(RevenueTest, WhichInvoicesCountForSalesAndPurchases) {
    sale(InvoiceType::VAT, day(2026, 7, 1), {vat(100, 0.23)});
    sale(InvoiceType::MARZA, day(2026, 7, 1), {vat(10, 0.0)});
    sale(InvoiceType::INNE, day(2026, 7, 1), {vat(1000, 0.23)});
    sale(InvoiceType::PODATEK, day(2026, 7, 1), {vat(1000, 0.23)});
    // Purchase items never count as sales; purchases count by their totals.
    add(InvoiceCategory::PURCHASE, InvoiceType::VAT, day(2026, 7, 2), {vat(500, 0.23)});
    purchase(InvoiceType::INNE, day(2026, 7, 3), 100, 123);
    purchase(InvoiceType::PODATEK, day(2026, 7, 4), 300, 300);
    const qint64 june = purchase(InvoiceType::VAT, day(2026, 6, 30), 200, 246);
    purchase(InvoiceType::KOREKTA, day(2026, 7, 5), 150, 184.5, june);
    purchase(InvoiceType::KOREKTA, day(2026, 7, 6), 120, 147.6, june);
    RevenueService svc(db());

    const auto reg = svc.get_vat_register_summary(2026, 7);
    // 100 of the VAT invoice and 10 of the MARZA one; neither 1,000 is in it.
    EXPECT_NEAR(reg.sales.net, 110.0, kEps);
    EXPECT_NEAR(reg.sales.vat, 23.0, kEps);
    // Two purchase corrections of one invoice: each against the one before it.
    EXPECT_NEAR(reg.purchases.net, 500 + 100 + (150 - 200) + (120 - 150), kEps);
    // 615 + 123 − 61.5 − 36.9 = 639.6. The second correction is measured against the first one's
    // 184.5 and not against the 246 of the June invoice.
    EXPECT_NEAR(reg.purchases.gross, 615 + 123 + (184.5 - 246) + (147.6 - 184.5), 1e-9);
    EXPECT_NEAR(reg.purchases.vat, 115 + 23 + (34.5 - 46) + (27.6 - 34.5), 1e-9);
    // The balance is sales VAT less purchase VAT and may fall below zero: 23 − 119.6 = −96.6.
    EXPECT_NEAR(reg.balance.vat_due, 23.0 - (115 + 23 + (34.5 - 46) + (27.6 - 34.5)), 1e-9);
    EXPECT_NEAR(svc.get_vat_register_summary(2026, 6).purchases.net, 200.0, kEps);
}

// A month runs from its first midnight up to, but not including, the first midnight of the next.
// Each amount has its own decimal place, so a wrong sum shows which document slipped in: March
// must give 10 + 100, without the 1 before it, the 1,000 after it or the 5,000 of a year earlier.
TEST_F(RevenueTest, MonthIsTheCalendarMonthOfTheIssueDate) {
    sale(InvoiceType::VAT, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59, 999)), {vat(1, 0.23)});
    sale(InvoiceType::VAT, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), {vat(10, 0.23)});
    sale(InvoiceType::VAT, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999)), {vat(100, 0.23)});
    sale(InvoiceType::VAT, QDateTime(QDate(2026, 4, 1), QTime(0, 0)), {vat(1000, 0.23)});
    sale(InvoiceType::VAT, QDateTime(QDate(2025, 3, 15), QTime(12, 0)), {vat(5000, 0.23)});
    RevenueService svc(db());
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 3).net, 110.0, kEps);
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 2).net, 1.0, kEps);
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 4).net, 1000.0, kEps);
    EXPECT_NEAR(svc.get_monthly_sales_stats(2025, 3).net, 5000.0, kEps);
}

TEST_F(RevenueTest, YearToDateSalesCountCorrectionsAsTheChangeTheyMake) {
    // The year comes from the program's clock because the calls without a year mean the current
    // one; a fixed year would make them fail once it is over.
    const int year = tarvalo::clock::today().year();
    const qint64 first = sale(InvoiceType::VAT, day(year, 1, 2), {vat(1000, 0.23)});
    sale(InvoiceType::KOREKTA, day(year, 1, 3), {vat(800, 0.23)}, first);
    sale(InvoiceType::INNE, day(year, 1, 3), {vat(7, 0.23)});
    sale(InvoiceType::PODATEK, day(year, 1, 3), {vat(7, 0.23)});
    purchase(InvoiceType::VAT, day(year, 1, 3), 70, 86.1);
    sale(InvoiceType::VAT, day(year - 1, 12, 31), {vat(9000, 0.23)});
    RevenueService svc(db());
    EXPECT_DOUBLE_EQ(svc.get_ytd_revenue(year), 800.0);
    EXPECT_DOUBLE_EQ(svc.get_ytd_revenue(), 800.0);
    // Both a missing year and 0 stand for the current year.
    EXPECT_DOUBLE_EQ(svc.get_ytd_revenue(0), 800.0);
    EXPECT_DOUBLE_EQ(svc.get_ytd_revenue(year - 1), 9000.0);
    EXPECT_DOUBLE_EQ(svc.get_ytd_revenue(year - 2), 0.0);

    // Without a value the check compares this year's sales.
    exempt_company(750, 500);
    // The service was built before the company row was stored and still sees it, so the
    // configuration must be read when the check is called. The sales of 800 are over the limit of
    // 750.
    const auto status = svc.check_vat_limit_status();
    EXPECT_EQ(status.status, QStringLiteral("BLOCKED"));
    EXPECT_DOUBLE_EQ(*status.current, 800.0);
    EXPECT_DOUBLE_EQ(*status.limit, 750.0);
}

TEST_F(RevenueTest, CorrectionChainsCountEachStepOnce) {
    // 1000 -> 800 -> 700 in 2026, -> 650 in 2027: as a chain (each correction names the one
    // before) and as corrections all naming the original. The year holds only its own changes.
    for (const bool chain : {true, false}) {
        // Each pass starts with no documents, or the first pass's sums would count in the second.
        // Items go first because they point to their invoices.
        db().exec(QStringLiteral("DELETE FROM invoice_items"));
        db().exec(QStringLiteral("DELETE FROM invoices"));
        const qint64 original = sale(InvoiceType::VAT, day(2026, 2, 1), {vat(1000, 0.23)});
        const qint64 first = sale(InvoiceType::KOREKTA, day(2026, 5, 1), {vat(800, 0.23)}, original);
        // In the first pass the parent is the correction just before, in the second the original.
        // Either way this one must count as 700 − 800.
        const qint64 second = sale(InvoiceType::KOREKTA, day(2026, 9, 1), {vat(700, 0.23)}, chain ? first : original);
        sale(InvoiceType::KOREKTA, day(2027, 1, 5), {vat(650, 0.23)}, chain ? second : original);
        RevenueService svc(db());
        // 1,000 − 200 − 100 = 700. The step to 650 is dated 2027 and belongs to that year alone,
        // as −50.
        EXPECT_NEAR(svc.get_ytd_revenue(2026), 700.0, kEps) << chain;
        EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 5).net, -200.0, kEps) << chain;
        EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 9).net, -100.0, kEps) << chain;
        EXPECT_NEAR(svc.get_ytd_revenue(2027), -50.0, kEps) << chain;
    }
}

TEST_F(RevenueTest, VatLimitThresholds) {
    exempt_company();
    RevenueService svc(db());
    // One grosz under the warning threshold; the next check, at exactly 180,000, already warns.
    // The threshold itself is inside the warning range, while the limit itself is not yet over it.
    const auto ok = svc.check_vat_limit_status(179999.99);
    EXPECT_EQ(ok.status, QStringLiteral("OK"));
    EXPECT_EQ(ok.message, QString());
    EXPECT_DOUBLE_EQ(*ok.current, 179999.99);
    EXPECT_DOUBLE_EQ(*ok.limit, 200000.0);

    const auto warning = svc.check_vat_limit_status(180000.00);
    EXPECT_EQ(warning.status, QStringLiteral("WARNING"));
    EXPECT_EQ(warning.message.toStdString(), QStringLiteral("Uwaga! Zbliżasz się do limitu zwolnienia z VAT.\n"
                                              "Obecna wartość: 180,000.00 zł.\n"
                                              "Próg ostrzegawczy: 180,000.00 zł.\n"
                                              "Limit ustawowy: 200,000.00 zł.").toStdString());

    // The exemption is lost when sales exceed the limit: reaching it is still a warning.
    EXPECT_EQ(svc.check_vat_limit_status(200000.00).status, QStringLiteral("WARNING"));
    // Amounts are compared to the grosz: 200,000.004 counts as 200,000.00 and does not block, and
    // neither does the tiny excess in the next line. 200,000.01 is the first amount that does.
    EXPECT_EQ(svc.check_vat_limit_status(200000.004).status, QStringLiteral("WARNING"));
    EXPECT_EQ(svc.check_vat_limit_status(100000.0 + 100000.0000000001).status, QStringLiteral("WARNING"));
    const auto blocked = svc.check_vat_limit_status(200000.01);
    EXPECT_EQ(blocked.status, QStringLiteral("BLOCKED"));
    // The messages are compared in full, so their wording, line breaks, thousands commas and two
    // decimals are all fixed here. Converting to std::string lets a failure print readable text.
    EXPECT_EQ(blocked.message.toStdString(), QStringLiteral("Przekroczono limit zwolnienia z VAT (200,000.00 zł). Obecna wartość "
                                              "sprzedaży: 200,000.01 zł.\nMusisz zarejestrować się jako czynny "
                                              "podatnik VAT i zmienić ustawienia firmy.").toStdString());
    EXPECT_TRUE(svc.check_vat_limit_status(1234567.891)
                    .message.contains(QStringLiteral("Obecna wartość sprzedaży: 1,234,567.89 zł.\n")));
}

TEST_F(RevenueTest, VatLimitDoesNotApplyOrFallsBack) {
    RevenueService svc(db());
    // No configuration at all.
    auto none = svc.check_vat_limit_status(1e9);
    EXPECT_EQ(none.status, QStringLiteral("OK"));
    // Where the limit does not apply the status is OK and current and limit stay unset, so callers
    // must check them before use.
    EXPECT_FALSE(none.current.has_value());
    EXPECT_FALSE(none.limit.has_value());

    exempt_company(0, std::nullopt);  // both fall back: 200000 and 180000
    // 190,000 lies between the two fallback values, so a warning proves both: with another
    // threshold above it the answer would be OK, with a limit below it BLOCKED.
    EXPECT_EQ(svc.check_vat_limit_status(190000).status, QStringLiteral("WARNING"));
    EXPECT_TRUE(svc.check_vat_limit_status(190000).message.endsWith(
        QStringLiteral("Próg ostrzegawczy: 180,000.00 zł.\nLimit ustawowy: 200,000.00 zł.")));

    // The row is changed through the Session while the service lives on. The next check must
    // follow the new settings, so a service that kept an old copy would fail here.
    auto config = *db().first<CompanyConfig>();
    config.vat_exemption_subject_based = true;
    db().update(config);
    EXPECT_EQ(svc.check_vat_limit_status(1e9).status, QStringLiteral("OK"));
    EXPECT_FALSE(svc.check_vat_limit_status(1e9).current.has_value());

    // The first exemption flag is put back, so that the VAT payer flag alone explains the next OK.
    config.vat_exemption_subject_based = false;
    config.is_vat_payer = true;
    db().update(config);
    EXPECT_EQ(svc.check_vat_limit_status(1e9).status, QStringLiteral("OK"));
}

TEST_F(RevenueTest, ActivityBegunInTheYearHasAProportionalLimit) {
    exempt_company();
    auto config = *db().first<CompanyConfig>();
    // 1 July to 31 December, both days included, is 31 + 31 + 30 + 31 + 30 + 31 = 184 days.
    config.activity_start_date = day(2026, 7, 1);  // 184 of 365 days
    db().update(config);
    RevenueService svc(db());
    const double limit = 100821.92;  // 200,000 × 184 / 365; the warning 180,000 × 184 / 365 = 90,739.73
    struct Case { int year; double current; const char *status; double limit; };
    // Pairs of amounts one grosz apart pin down both edges. 200,000 × 184 / 365 is 100,821.9178
    // and is rounded to 100,821.92 before the comparison, so that amount still warns and the next
    // grosz blocks. The same amount in 2027 is far below the full limit.
    const Case cases[] = {
        {2026, 90739.72, "OK", limit},     {2026, 90739.73, "WARNING", limit},
        {2026, 100821.92, "WARNING", limit}, {2026, 100821.93, "BLOCKED", limit},
        // Another year: the whole limit.
        {2027, 100821.93, "OK", 200000.0},  {2027, 199999.0, "WARNING", 200000.0},
    };
    for (const auto &c : cases) {
        const auto s = svc.check_vat_limit_status(c.current, c.year);
        EXPECT_EQ(s.status, QString::fromLatin1(c.status)) << c.year << " " << c.current;
        EXPECT_DOUBLE_EQ(s.limit.value_or(-1), c.limit) << c.year << " " << c.current;
    }
    // A cut limit is explained in the message: the reduced amount comes first and the start date
    // of the activity closes it.
    const auto blocked = svc.check_vat_limit_status(150000.0, 2026);
    EXPECT_TRUE(blocked.message.startsWith(QStringLiteral("Przekroczono limit zwolnienia z VAT (100,821.92 zł).")))
        << blocked.message.toStdString();
    EXPECT_TRUE(blocked.message.endsWith(QStringLiteral("\nLimit proporcjonalny do okresu działalności od 2026-07-01.")))
        << blocked.message.toStdString();
    EXPECT_TRUE(svc.check_vat_limit_status(95000.0, 2026)
                    .message.contains(QStringLiteral("Próg ostrzegawczy: 90,739.73 zł.\nLimit ustawowy: 100,821.92 zł.")));
}

// These texts are the keys of the rate tables, so their form matters: "0" would not find the entry
// "0.0". The form is the shortest that reads back as the same double, which is why 0.1 + 0.2 shows
// its long tail and is not tidied to 0.3.
TEST(RateKey, ShortestDecimalFormWithOneDecimal) {
    EXPECT_EQ(rate_key(0.23), QStringLiteral("0.23"));
    EXPECT_EQ(rate_key(0.08), QStringLiteral("0.08"));
    EXPECT_EQ(rate_key(0.0), QStringLiteral("0.0"));
    EXPECT_EQ(rate_key(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(rate_key(0.125), QStringLiteral("0.125"));
    EXPECT_EQ(rate_key(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // Always a decimal form, never an exponent.
    EXPECT_EQ(rate_key(0.0005), QStringLiteral("0.0005"));
    EXPECT_EQ(rate_key(100000.0), QStringLiteral("100000.0"));
}

TEST_F(RevenueTest, EmptyOrZeroLimitsFallBackToTheStatutoryOnes) {
    // Null and 0 in each pairing, as either value may be missing while the other is 0. The default
    // limits have to come out the same in all four cases.
    const std::pair<std::optional<qint64>, std::optional<qint64>> configs[] = {
        {0, std::nullopt}, {std::nullopt, 0}, {std::nullopt, std::nullopt}, {0, 0}};
    for (const auto &[limit, warning] : configs) {
        // exempt_company adds a row, so the one from the turn before has to go, or the check could
        // read the old limits.
        db().exec(QStringLiteral("DELETE FROM company_config"));
        exempt_company(limit, warning);
        RevenueService svc(db());
        EXPECT_EQ(svc.check_vat_limit_status(179999.99).status, QStringLiteral("OK"));
        EXPECT_EQ(svc.check_vat_limit_status(180000.0).status, QStringLiteral("WARNING"));
        EXPECT_EQ(svc.check_vat_limit_status(200000.0).status, QStringLiteral("WARNING"));
        const auto blocked = svc.check_vat_limit_status(200000.01);
        EXPECT_EQ(blocked.status, QStringLiteral("BLOCKED"));
        EXPECT_DOUBLE_EQ(blocked.limit.value_or(-1), 200000.0);
    }
}

TEST_F(RevenueTest, CorrectedInvoiceIsSubtractedWhateverItsOwnTypeOrYear) {
    // The corrected invoice does not count in its own month, yet its correction is a difference.
    const qint64 other = sale(InvoiceType::INNE, day(2025, 11, 3), {vat(1000, 0.23)});
    sale(InvoiceType::KOREKTA, day(2026, 3, 5), {vat(800, 0.23)}, other);
    RevenueService svc(db());
    EXPECT_NEAR(svc.get_monthly_sales_stats(2026, 3).net, -200.0, kEps);
    // The corrected invoice is of a type left out of sales, so its own month stays at 0. The
    // correction is still 800 − 1,000: the type decides what is counted, not what is subtracted.
    EXPECT_NEAR(svc.get_monthly_sales_stats(2025, 11).net, 0.0, kEps);
}

TEST_F(RevenueTest, AnInvoiceInAnotherCurrencyCountsInZlotyAtItsStoredRate) {
    // Turns a stored document into a foreign one and hands its id back, so the call can wrap a
    // sale or purchase and the result can still serve as a correction's parent.
    const auto in_currency = [this](qint64 id, const char *code, double rate) {
        Invoice inv = *db().get<Invoice>(id);
        inv.currency = QString::fromLatin1(code);
        inv.currency_rate = rate;
        db().update(inv);
        return id;
    };
    exempt_company(50000, 40000);
    // 10,000 EUR at 4.30 is 43,000 zł, beside 1,000 zł in złoty.
    const qint64 eur = in_currency(sale(InvoiceType::RYCZALT, day(2026, 3, 10), {lump(10000, 0.12)}), "EUR", 4.30);
    sale(InvoiceType::RYCZALT, day(2026, 3, 11), {lump(1000, 0.12)});
    // A purchase in euro, known by its totals: 1,000 net and 230 VAT at 4.30.
    in_currency(purchase(InvoiceType::VAT, day(2026, 3, 12), 1000, 1230), "EUR", 4.30);
    RevenueService svc(db());

    // 10,000 × 4.30 + 1,000 = 44,000. Adding the bare numbers would give 11,000, well under the
    // warning at 40,000.
    EXPECT_NEAR(svc.get_ytd_revenue(2026), 44000.0, 1e-6);
    const VatLimitStatus limit = svc.check_vat_limit_status(std::nullopt, 2026);
    EXPECT_NEAR(limit.current.value_or(0), 44000.0, 1e-6);
    EXPECT_EQ(limit.status, QStringLiteral("WARNING"));  // at 11,000 it would pass unnoticed
    const MonthlySummary march = svc.get_monthly_summary(2026, 3);
    EXPECT_NEAR(march.total_revenue, 44000.0, 1e-6);
    // 12 % of 44,000 złoty. The conversion comes before the tax, so the rounding to whole złoty is
    // done on the converted amount.
    EXPECT_EQ(march.total_tax_rounded, 5280);
    EXPECT_NEAR(svc.get_ytd_tax_summary(2026, 12).total_revenue, 44000.0, 1e-6);
    const SalesStats stats = svc.get_monthly_sales_stats(2026, 3);
    EXPECT_NEAR(stats.net, 44000.0, 1e-6);
    EXPECT_NEAR(stats.vat, 10120.0, 1e-6);
    const VatRegisterSummary reg = svc.get_vat_register_summary(2026, 3);
    EXPECT_NEAR(reg.sales.net, 44000.0, 1e-6);
    EXPECT_NEAR(reg.purchases.net, 4300.0, 1e-6);
    // A purchase without items has its VAT worked out from its totals: (1,230 − 1,000) × 4.30 =
    // 989.
    EXPECT_NEAR(reg.purchases.vat, 989.0, 1e-6);

    // A correction to 8,000 EUR at 4.40 changes 43,000 zł into 35,200 zł: each document at its own rate.
    in_currency(sale(InvoiceType::KOREKTA, day(2026, 4, 2), {lump(8000, 0.12)}, eur), "EUR", 4.40);
    // A new service is built for the figures that follow the correction, so nothing the first one
    // may have read earlier can enter them.
    RevenueService after(db());
    EXPECT_NEAR(after.get_monthly_summary(2026, 4).total_revenue, -7800.0, 1e-6);
    // 44,000 − 7,800 = 36,200. The fall is larger than 2,000 EUR at either rate, because the old
    // amount keeps 4.30 and the new one takes 4.40.
    EXPECT_NEAR(after.get_ytd_revenue(2026), 36200.0, 1e-6);
    EXPECT_NEAR(after.get_ytd_tax_summary(2026, 12).total_revenue, 36200.0, 1e-6);
}

TEST_F(RevenueTest, AYearReadAtOnceGivesEveryMonthAsReadAlone) {
    // Runs one UPDATE on a document just stored and passes its id through. The id is the only
    // value bound, so the SQL must hold exactly one placeholder.
    const auto stored = [this](qint64 id, const char *sql) {
        db().exec(QString::fromLatin1(sql), {id});
        return id;
    };
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)); };
    // Around the year's and the months' edges, several on one day.
    sale(InvoiceType::VAT, at(2025, 12, 31, 23, 59, 59, 999), {vat(7, 0.23)});
    const qint64 december = sale(InvoiceType::RYCZALT, day(2025, 12, 15), {lump(500, 0.12), lump(300, 0.085)});
    // Amounts such as 100.10 and 3.33 have no exact binary form, so adding in another order can
    // change the last bits, which the comparison further down does look at.
    sale(InvoiceType::VAT, at(2026, 1, 1, 0, 0, 0, 0), {vat(100.10, 0.23), vat(3.33, 0.08)});
    sale(InvoiceType::VAT, at(2026, 1, 31, 23, 59, 59, 999), {vat(0.01, 0.23), NewItem{19.99, 3.0, 0.0, std::nullopt, std::nullopt}});
    sale(InvoiceType::VAT, at(2026, 2, 1, 0, 0, 0, 0), {vat(250, std::nullopt)});  // exempt: no rate
    for (int i = 0; i < 3; ++i) sale(InvoiceType::MARZA, day(2026, 2, 1), {vat(10.1 * (i + 1), 0.23)});
    sale(InvoiceType::VAT, at(2026, 12, 31, 23, 59, 59, 999), {vat(42, 0.05)});
    sale(InvoiceType::VAT, at(2027, 1, 1, 0, 0, 0, 0), {vat(9999, 0.23)});
    // Lump-sum rates, a correction of last year's invoice, and corrections of corrections across months.
    sale(InvoiceType::KOREKTA, day(2026, 1, 20), {lump(450, 0.12), lump(300, 0.085)}, december);
    const qint64 march = sale(InvoiceType::RYCZALT, day(2026, 3, 3), {lump(1000, 0.03), lump(200, 0.17)});
    const qint64 fix = sale(InvoiceType::KOREKTA, day(2026, 3, 30), {lump(900, 0.03), lump(200, 0.17)}, march);
    // This correction drops the 17 % line altogether. A rate missing from the newer document must
    // count as 0, or the old 200 would stay in the sums.
    sale(InvoiceType::KOREKTA, day(2026, 5, 2), {lump(950, 0.03)}, fix);
    // Dated the same day as the one above but naming the original invoice, so it follows the March
    // correction, the earlier one that names that original, and not its neighbour.
    sale(InvoiceType::KOREKTA, day(2026, 5, 2), {lump(940, 0.03), lump(10, 0.17)}, march);
    // Foreign currency at its rate (any spelling), one without a usable rate, and its correction at another rate.
    const qint64 eur = stored(sale(InvoiceType::VAT, day(2026, 6, 10), {vat(1234.56, 0.23), vat(10, 0.08)}),
                              "UPDATE invoices SET currency = 'EUR', currency_rate = 4.3123 WHERE id = ?");
    stored(sale(InvoiceType::VAT, day(2026, 6, 11), {vat(100, 0.23)}),
           "UPDATE invoices SET currency = ' eur ', currency_rate = 4.25 WHERE id = ?");
    // A foreign invoice with a rate of 0 is not dropped: its 100 counts at a rate of 1, as the
    // June sum below shows.
    stored(sale(InvoiceType::VAT, day(2026, 6, 12), {vat(100, 0.23)}),
           "UPDATE invoices SET currency = 'USD', currency_rate = 0 WHERE id = ?");
    stored(sale(InvoiceType::KOREKTA, day(2026, 7, 1), {vat(1000, 0.23), vat(10, 0.08)}, eur),
           "UPDATE invoices SET currency = 'EUR', currency_rate = 4.2987 WHERE id = ?");
    // Cash accounting counts as any other sale here; the kinds that never count stay out.
    stored(sale(InvoiceType::VAT, day(2026, 8, 8), {vat(321.09, 0.23)}), "UPDATE invoices SET is_cash_accounting = 1 WHERE id = ?");
    sale(InvoiceType::INNE, day(2026, 8, 8), {vat(5000, 0.23)});
    sale(InvoiceType::PODATEK, day(2026, 8, 8), {vat(5000, 0.23)});
    // Purchases: corrections of corrections, one of last year's, another currency, the kinds left out.
    const qint64 bought = purchase(InvoiceType::VAT, day(2025, 11, 30), 1000, 1230);
    // The last millisecond of January, and the next correction falls on the first of February, so
    // the two must land in different months.
    const qint64 first_fix = purchase(InvoiceType::KOREKTA, at(2026, 1, 31, 23, 59, 59, 999), 900, 1107, bought);
    purchase(InvoiceType::KOREKTA, at(2026, 2, 1, 0, 0, 0, 0), 850, 1045.5, first_fix);
    stored(purchase(InvoiceType::VAT, day(2026, 4, 4), 99.99, 122.99), "UPDATE invoices SET currency = 'EUR', currency_rate = 4.31 WHERE id = ?");
    purchase(InvoiceType::INNE, day(2026, 4, 4), 10, 12.3);
    purchase(InvoiceType::PODATEK, day(2026, 4, 4), 700, 700);

    // Puts the four figures of a month into one text, so a single comparison covers every field
    // that to_json writes, the rates and buckets included.
    const auto figures = [](RevenueService &svc, int m) {
        return json_object_text({{QStringLiteral("monthly"), to_json(svc.get_monthly_summary(2026, m))},
                                 {QStringLiteral("ytd"), to_json(svc.get_ytd_tax_summary(2026, m))},
                                 {QStringLiteral("stats"), to_json(svc.get_monthly_sales_stats(2026, m))},
                                 {QStringLiteral("vat"), to_json(svc.get_vat_register_summary(2026, m))}});
    };
    RevenueService year(db());
    // Has to come before the figures are asked for; without it this service would work like the
    // single one below and the comparison would prove nothing.
    year.read_months(2026, 1, 12);
    for (int m = 1; m <= 12; ++m) {
        // A new service for each month and without read_months, so nothing is carried over from
        // the month before.
        RevenueService alone(db());
        // The same numbers to the last bit, not merely close.
        EXPECT_EQ(figures(year, m), figures(alone, m)) << "month " << m;
    }
    // A few of them worked out by hand, so that both cannot be wrong alike.
    EXPECT_NEAR(year.get_monthly_summary(2026, 1).total_revenue, (450 - 500) + (300 - 300), kEps);
    // Both May corrections are measured against the March one, which says 900 and 200: the first
    // names it, the second names the same original as it did. That makes 50 − 200 + 40 − 190 =
    // −300.
    EXPECT_NEAR(year.get_monthly_summary(2026, 5).total_revenue, (950 - 900) + (0 - 200) + (940 - 900) + (10 - 200), kEps);
    EXPECT_NEAR(year.get_monthly_sales_stats(2026, 2).net, 250 + 10.1 + 20.2 + 30.3, kEps);
    // 1,234.56 + 10 = 1,244.56 at the EUR rate, then the invoice spelled " eur " at 4.25, then the
    // one without a usable rate at 1.
    EXPECT_NEAR(year.get_monthly_sales_stats(2026, 6).net, 1244.56 * 4.3123 + 100 * 4.25 + 100, 1e-6);
    // The correction's 1,010 at its own rate, less the original's 1,244.56 at the rate the
    // original was stored with.
    EXPECT_NEAR(year.get_monthly_sales_stats(2026, 7).net, 1010 * 4.2987 - 1244.56 * 4.3123, 1e-6);
    // Only the sale in the last millisecond of the year; the 9,999 at the following midnight
    // belongs to 2027.
    EXPECT_NEAR(year.get_monthly_sales_stats(2026, 12).net, 42, kEps);
    EXPECT_NEAR(year.get_vat_register_summary(2026, 1).purchases.net, 900 - 1000, kEps);
    EXPECT_NEAR(year.get_vat_register_summary(2026, 2).purchases.gross, 1045.5 - 1107, kEps);
    // The EUR purchase at 4.31 and the INNE one of 10. The PODATEK purchase of 700 is not in it.
    EXPECT_NEAR(year.get_vat_register_summary(2026, 4).purchases.net, 99.99 * 4.31 + 10, 1e-6);
}

// The rule exists twice, once as SQL used inside the sums and once in C++, and a change to one
// must be made in the other. The cases cover a null, empty or blank currency, PLN and EUR in
// several spellings, and rates that are positive, zero, negative or null.
TEST_F(RevenueTest, TheSqlRateRuleAgreesWithTheProgramsRule) {
    // The sums' SQL form of the rule, against the rule itself (a foreign invoice without a rate counts at 1 there).
    const struct {
        QVariant currency;
        QVariant rate;
    } cases[] = {
        {QVariant(), 4.3},          {QStringLiteral(""), 4.3},   {QStringLiteral("PLN"), 4.3},
        {QStringLiteral(" pln "), 4.3}, {QStringLiteral("Pln"), QVariant()}, {QStringLiteral("EUR"), 4.3},
        {QStringLiteral(" eur"), 4.25}, {QStringLiteral("EUR"), 0.0},  {QStringLiteral("EUR"), -1.0},
        {QStringLiteral("EUR"), QVariant()}, {QStringLiteral("   "), 4.3}, {QStringLiteral("USD"), 3},
    };
    for (const auto &c : cases) {
        const qint64 id = sale(InvoiceType::VAT, day(2026, 3, 1), {vat(1, 0.23)});
        // Written with a plain UPDATE, so the odd spellings and nulls reach the row exactly as
        // listed.
        db().exec(QStringLiteral("UPDATE invoices SET currency = ?, currency_rate = ? WHERE id = ?"), {c.currency, c.rate, id});
        // pln_rate_sql gets the alias its expression should use for the table, here i, which must
        // match the one in FROM.
        const double in_sql =
            db().scalar(QStringLiteral("SELECT %1 FROM invoices i WHERE i.id = ?").arg(pln_rate_sql(QStringLiteral("i"))), {id}).toDouble();
        // Compared exactly and not within a tolerance: both sides should hand back the stored rate
        // or 1 without calculating. value_or(1.0) brings the C++ side, which gives no value for an
        // unusable rate, in line with the SQL.
        EXPECT_EQ(in_sql, stored_pln_rate(*db().get<Invoice>(id)).value_or(1.0))
            << c.currency.toString().toStdString() << " " << c.rate.toString().toStdString();
    }
}
