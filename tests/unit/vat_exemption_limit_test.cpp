// The exemption limit (art. 113) counts only sales whose place of supply is
// Poland: services taxed abroad are left out (ust. 2), a correction of them
// too. Worked through `invoice save` and `vat-limit`; amounts by hand.
#include "vat_timing_fixture.h"

using namespace tarvalo;
using namespace tarvalo::test;

TEST_F(VatTimingTest, TheExemptionLimitCountsOnlySalesSuppliedInPoland) {
    {
        Session s = get_db();
        s.exec(QStringLiteral("UPDATE company_config SET is_vat_payer = 0, default_tax_system = 'ZWOLNIONY', "
                              "vat_exemption_limit = 200000, vat_warning_threshold = 180000, "
                              "vat_exemption_basis_type = 'USTAWA', vat_exemption_basis = 'art. 113 ust. 1'"));
        s.commit();
    }
    const auto line_sale = [&](const QString &date, const QString &rate, double net) {
        return save(QStringLiteral(R"("date_issue": "%1", "contractor_id": %2,
            "items": [{"name": "Usługa", "quantity": 1, "price": %3, "vat_rate_name": "%4"}],
            "payments": [{"method": "Przelew", "amount": "%3", "date": "%1"}])")
                        .arg(date)
                        .arg(business_)
                        .arg(net, 0, 'f', 2)
                        .arg(rate));
    };
    const auto current = [&] {
        const ProcessResult r = cli({"vat-limit", "--year", "2026"});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        return std::make_pair(o.value("current").toDouble(), o.value("status").toString());
    };
    line_sale("2026-02-02", "zw", 150000);
    const qint64 abroad = line_sale("2026-03-02", "np. u p.", 60000);
    // 150 000 in Poland; the 60 000 of services taxed abroad would have made 210 000.
    EXPECT_EQ(current(), std::make_pair(150000.0, QStringLiteral("OK")));
    // Corrected abroad to 90 000: still left out.
    save(QStringLiteral(R"("mode": "correction", "source_id": %1, "date_issue": "2026-04-01", "correction_reason": "Dodatkowe godziny",
        "items": [{"name": "Usługa", "quantity": 1, "price": 90000, "vat_rate_name": "np. u p."}],
        "payments": [{"method": "Przelew", "amount": "90000.00", "date": "2026-04-15"}])")
             .arg(abroad));
    EXPECT_EQ(current(), std::make_pair(150000.0, QStringLiteral("OK")));
    // 35 000 more at home: 185 000, past the warning threshold.
    line_sale("2026-05-04", "zw", 35000);
    EXPECT_EQ(current(), std::make_pair(185000.0, QStringLiteral("WARNING")));
}
