// Corrections in the month their type (FA(3) TypKorekty) puts them, worked
// through `invoice save`: 1 in the corrected invoice's month (an error from
// the start), 2 in the correction's month, 3 at the date the user gives; a
// correction in a foreign currency converts at the corrected invoice's rate
// (art. 31a ust. 2a). Expected values worked out by hand.
#include "vat_timing_fixture.h"
#include "support/qt_print.h"

#include <QSqlQuery>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
QString correction_json(qint64 source, const QString &date, int type, double price, const QString &extra = {}) {
    return QStringLiteral(R"("mode": "correction", "source_id": %1, "date_issue": "%2", "correction_type": %3,
        "correction_reason": "Korekta ceny",
        "items": [{"name": "Usługa", "quantity": 1, "price": %4, "vat_rate_name": "23%"}],
        "payments": [{"method": "Przelew", "amount": "%5", "date": "%2"}]%6)")
        .arg(source)
        .arg(date)
        .arg(type)
        .arg(price, 0, 'f', 2)
        .arg(price * 1.23, 0, 'f', 2)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}
}  // namespace

TEST_F(VatTimingTest, CorrectionsTakeEffectWhereTheirTypeSays) {
    const qint64 wrong_price = sale(business_, "2026-01-15", 1000);
    const qint64 discount = sale(business_, "2026-02-05", 1000);
    const qint64 dated = sale(business_, "2026-02-06", 1000);
    const qint64 euro = save(QStringLiteral(R"("date_issue": "2026-02-10", "date_sale": "2026-02-10", "contractor_id": %1,
        "currency": "EUR", "currency_rate": "4.25", "currency_date": "2026-02-09",
        "items": [{"name": "Usługa", "quantity": 1, "price": 100, "vat_rate_name": "23%"}],
        "payments": [{"method": "Przelew", "amount": "123.00", "date": "2026-02-24"}])")
                                 .arg(business_));
    const qint64 k1 = save(correction_json(wrong_price, "2026-03-10", 1, 900));
    const qint64 k2 = save(correction_json(discount, "2026-03-12", 2, 800));
    const qint64 k3 = save(correction_json(dated, "2026-03-14", 3, 700, R"("correction_date": "2026-04-20")"));
    // Cancelled in full; the correction's own rate of the day (3.80) is not the one it converts at.
    const qint64 k4 = save(correction_json(euro, "2026-03-16", 2, 0,
                                           R"("currency": "EUR", "currency_rate": "3.80", "currency_date": "2026-03-13")"));

    struct Case {
        int month;
        QStringList rows;
        QStringList positions;  // P_38 (output VAT), P_51 (to pay)
    };
    const Case cases[] = {
        {1, {row(wrong_price, "K_19=1000.00, K_20=230.00"), row(k1, "K_19=-100.00, K_20=-23.00")}, {"P_38=207", "P_51=207"}},
        // 230 + 230 + 23 EUR × 4.25 = 557.75
        {2,
         {row(discount, "K_19=1000.00, K_20=230.00"), row(dated, "K_19=1000.00, K_20=230.00"),
          row(euro, "K_19=425.00, K_20=97.75")},
         {"P_38=558", "P_51=558"}},
        // −46 − 97.75 = −143.75
        {3, {row(k2, "K_19=-200.00, K_20=-46.00"), row(k4, "K_19=-425.00, K_20=-97.75")}, {"P_38=-144", "P_51=0"}},
        {4, {row(k3, "K_19=-300.00, K_20=-69.00")}, {"P_38=-69", "P_51=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month);
        const Month m = month(2026, c.month);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.positions, c.positions);
    }

    // Type 3 needs its date.
    const QString path = dir_->file(QStringLiteral("bez_daty.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("{%1}").arg(correction_json(k3, "2026-03-20", 3, 600)).toUtf8());
    f.close();
    const ProcessResult refused = cli({"invoice", "save", "--json", path});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral("wymagane jest podanie daty skutku korekty"))) << refused.err_text().toStdString();
}

// A file from before the effect was stored with the FA(3) codes: its older
// numbering (1 at the correction's date, 2 at the corrected invoice's) is
// turned into the codes once, as the column is added.
TEST(CorrectionEffectUpgrade, OlderNumberingBecomesTheFa3Codes) {
    const auto dir = fresh_database();
    {
        Session s = get_db();
        s.exec(QStringLiteral("DROP INDEX ix_invoices_correction_effect_date"));
        s.exec(QStringLiteral("ALTER TABLE invoices DROP COLUMN correction_effect_date"));
        s.exec(QStringLiteral("ALTER TABLE invoices DROP COLUMN correction_effect"));
        int n = 0;
        for (const QVariant &old : {QVariant(1), QVariant(2), QVariant(3), QVariant()}) {
            s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, correction_type) VALUES (?, 'SALES', 'KOREKTA', ?)"),
                   {QStringLiteral("KOR/%1").arg(++n), old});
        }
        s.commit();
    }
    for (int start = 0; start < 2; ++start) {
        const ProcessResult r = run_cli(dir->db_path(), {QStringLiteral("init")});
        ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    }
    Session s = get_db();
    QStringList effects;
    QSqlQuery q = s.query(QStringLiteral("SELECT COALESCE(correction_effect, 'brak') FROM invoices ORDER BY id"));
    while (q.next()) effects << q.value(0).toString();
    EXPECT_EQ(effects, (QStringList{"2", "1", "3", "brak"}));
}
