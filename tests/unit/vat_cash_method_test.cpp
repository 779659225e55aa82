// The cash method per payment (art. 21), worked through `invoice save` and
// `pay`: each payment carries its share of the net and VAT into its month,
// the rest of a sale to a buyer without a VAT number falls due on day 180,
// a refund counts when it is paid back, and what the cash method never
// reaches follows the tax point. Expected values worked out by hand.
#include "vat_timing_fixture.h"
#include "support/qt_print.h"

using namespace tarvalo;
using namespace tarvalo::test;

TEST_F(VatTimingTest, CashMethodReportsEachPaymentInItsMonth) {
    const QString cash = QStringLiteral(R"("cash_accounting": true)");
    // Saved in the order of their dates, as numbering asks.
    // A consumer pays 246 in February; the rest is due on day 180 after the
    // delivery of 10 January: 9 July. A payment after it changes nothing.
    const qint64 consumer = sale(consumer_, "2026-01-10", 1000, cash);
    // 1000 + 230 paid in two halves, in March and in April.
    const qint64 halves = sale(business_, "2026-03-02", 1000, cash);
    // Services taxed where the buyer is (art. 28b) are never under the cash
    // method: reported in their month although nothing was paid; the 23 % part
    // of the same invoice waits for its payment.
    const qint64 buyer_taxed = save(QStringLiteral(R"("date_issue": "2026-03-05", "date_sale": "2026-03-05",
        "contractor_id": %1, "cash_accounting": true,
        "items": [{"name": "Usługa", "quantity": 1, "price": 100, "vat_rate_name": "23%"},
                  {"name": "Doradztwo", "quantity": 1, "price": 500, "vat_rate_name": "np. u p."}],
        "payments": [{"method": "Przelew", "amount": "623.00", "date": "2026-03-19"}])")
                                        .arg(business_));
    // Paid in full in May, lowered to 800 net on 1 June, 246 paid back on 3 July.
    const qint64 lowered = sale(business_, "2026-05-04", 1000, cash);
    pay(lowered, "1230", "2026-05-05");
    const qint64 correction = save(QStringLiteral(R"("mode": "correction", "source_id": %1, "date_issue": "2026-06-01",
        "correction_reason": "Rabat potransakcyjny",
        "items": [{"name": "Usługa", "quantity": 1, "price": 800, "vat_rate_name": "23%"}],
        "payments": [{"method": "Przelew", "amount": "984.00", "date": "2026-06-15"}])")
                                       .arg(lowered));
    pay(consumer, "246", "2026-02-15");
    pay(consumer, "984", "2026-08-03");
    pay(halves, "615", "2026-03-20");
    pay(halves, "615", "2026-04-10");
    pay(lowered, "-246", "2026-07-03");

    struct Case {
        int month;
        QStringList rows;
        QStringList positions;  // P_38 (output VAT), P_51 (to pay)
    };
    const Case cases[] = {
        {1, {}, {"P_38=0", "P_51=0"}},
        {2, {row(consumer, "K_19=200.00, K_20=46.00")}, {"P_38=46", "P_51=46"}},
        {3, {row(halves, "K_19=500.00, K_20=115.00"), row(buyer_taxed, "K_11=500.00, K_12=500.00")}, {"P_38=115", "P_51=115"}},
        {4, {row(halves, "K_19=500.00, K_20=115.00")}, {"P_38=115", "P_51=115"}},
        {5, {row(lowered, "K_19=1000.00, K_20=230.00")}, {"P_38=230", "P_51=230"}},
        {6, {}, {"P_38=0", "P_51=0"}},
        {7, {row(consumer, "K_19=800.00, K_20=184.00"), row(correction, "K_19=-200.00, K_20=-46.00")},
         {"P_38=138", "P_51=138"}},
        {8, {}, {"P_38=0", "P_51=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month);
        const Month m = month(2026, c.month);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.positions, c.positions);
    }
}
