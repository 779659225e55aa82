// Sales in the month of their tax point (art. 19a), worked through `invoice
// save`: the day of delivery or a period's end, not the issue date; the
// invoice's own "Moment podatkowy" where the law moves it (ust. 5, 7); an
// intra-Community supply on the 15th of the next month or its earlier invoice
// date (art. 20 ust. 1). The rows keep their dates as issued. Expected values
// worked out by hand.
#include "vat_timing_fixture.h"
#include "support/qt_print.h"

using namespace tarvalo;
using namespace tarvalo::test;

TEST_F(VatTimingTest, SalesFallInTheMonthOfTheirTaxPoint) {
    qint64 eu = 0;
    {
        Session s = get_db();
        Contractor c;
        c.name = QStringLiteral("Kunde GmbH");
        c.nip = QStringLiteral("DE811907980");
        c.country = QStringLiteral("Niemcy");
        c.country_code = QStringLiteral("DE");
        c.is_vat_ue = true;
        s.insert(c);
        eu = c.id;
        s.commit();
    }
    const auto wdt = [&](const QString &issued, const QString &delivered, double net) {
        return save(QStringLiteral(R"("date_issue": "%1", "date_sale": "%2", "contractor_id": %3,
            "items": [{"name": "Maszyna", "quantity": 1, "price": %4, "vat_rate_name": "0% wdt"}],
            "payments": [{"method": "Przelew", "amount": "%4", "date": "%1"}])")
                        .arg(issued, delivered)
                        .arg(eu)
                        .arg(net, 0, 'f', 2));
    };
    // Invoiced on 10 March for a delivery of 5 March: 10 March.
    const qint64 wdt_early = wdt("2026-03-10", "2026-03-05", 500);
    // Delivered on 28 March, invoiced on 3 April: March.
    const qint64 late = sale(business_, "2026-04-03", 1000, R"("date_sale": "2026-03-28")");
    // March's services invoiced on 5 April: the period's end.
    const qint64 period = save(QStringLiteral(R"("date_issue": "2026-04-05", "contractor_id": %1,
        "period": {"start": "2026-03-01", "end": "2026-03-31"},
        "items": [{"name": "Obsługa", "quantity": 1, "price": 200, "vat_rate_name": "23%"}],
        "payments": [{"method": "Przelew", "amount": "246.00", "date": "2026-04-19"}])")
                                   .arg(business_));
    // Rent of March: its tax point is the invoice's date (art. 19a ust. 5 pkt 4).
    const qint64 rent = sale(business_, "2026-04-10", 300, R"("date_sale": "2026-03-31", "tax_point": "2026-04-10")");
    // Delivered on 20 March, invoiced on 20 April: the 15th of April.
    const qint64 wdt_late = wdt("2026-04-20", "2026-03-20", 700);

    struct Case {
        int month;
        QStringList rows;
        QStringList positions;  // P_21 (WDT), P_38 (output VAT)
    };
    const Case cases[] = {
        {3,
         {row(wdt_early, "K_21=500.00"), row(late, "K_19=1000.00, K_20=230.00"), row(period, "K_19=200.00, K_20=46.00")},
         {"P_21=500", "P_38=276"}},
        {4, {row(rent, "K_19=300.00, K_20=69.00"), row(wdt_late, "K_21=700.00")}, {"P_21=700", "P_38=69"}},
        {5, {}, {"P_21=", "P_38=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month);
        const Month m = month(2026, c.month, {QStringLiteral("P_21"), QStringLiteral("P_38")});
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.positions, c.positions);
    }
    // The register keeps the dates of the document: issued on 3 April, sold on 28 March.
    const QByteArray march = v7(2026, 3);
    EXPECT_TRUE(march.contains("<DataWystawienia>2026-04-03</DataWystawienia>\n      <DataSprzedazy>2026-03-28</DataSprzedazy>"))
        << march.toStdString();
}
