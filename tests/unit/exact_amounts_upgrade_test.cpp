// A file whose amounts were stored as unrounded doubles, before lines kept
// their values, gross prices and rate kinds: the upgrade turns every amount into
// whole grosze, half up, and leaves quantities and prices as they were typed.
// What is stored is read back by the independent sqlite3.
#include "database/database.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
QString sqlite(const QString &db, const QString &sql) {
    const ProcessResult r = run_program(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    return r.out_text().trimmed();
}
}  // namespace

TEST(ExactAmountsUpgrade, AnOldFileOfDoubleAmountsUpgradesToWholeGrosze) {
    const auto dir = fresh_database();
    const QString db = dir->db_path();
    {
        Session s = get_db();
        insert_company(s);
        const Contractor buyer = insert_contractor(s, domestic_contractor());
        // As the older program stored them: totals and values unrounded.
        auto invoice = [&](const char *number, const char *price_type, double net, double gross, double paid) {
            Invoice inv;
            inv.number = QString::fromLatin1(number);
            inv.contractor_id = buyer.id;
            inv.date_issue = inv.date_sale = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
            inv.price_type = QString::fromLatin1(price_type);
            inv.total_net = net;
            inv.total_gross = gross;
            inv.paid_amount = paid;
            inv.payment_method = kMixedPaymentLabel;
            s.insert(inv);
            return inv.id;
        };
        auto item = [&](qint64 invoice_id, double quantity, double net_price, double rate, const char *rate_name,
                        double gross_value) {
            InvoiceItem it;
            it.invoice_id = invoice_id;
            it.product_name = QStringLiteral("Towar");
            it.quantity = quantity;
            it.net_price = net_price;
            it.vat_rate = rate;
            it.vat_rate_name = QString::fromUtf8(rate_name);
            it.gross_value = gross_value;
            s.insert(it);
        };
        const qint64 net_priced = invoice("FV/1", "NET", 81.53999999999999, 100.2899999999999, 50.0049);
        item(net_priced, 1.125, 6.189, 0.08, "8%", 1.125 * 6.189 * 1.08);
        item(net_priced, 1, 74.578125, 0.23, "23%", 74.578125 * 1.23);
        item(net_priced, 3, 0.015, 0.0, "np. u p.", 0.045);
        const qint64 gross_priced = invoice("FV/2", "GROSS", 7 * 29.90 / 1.23, 7 * 29.90, 0);
        item(gross_priced, 7, 29.90 / 1.23, 0.23, "23%", 7 * 29.90);
        InvoicePaymentBreakdown part;
        part.invoice_id = net_priced;
        part.payment_method = QStringLiteral("Gotówka");
        part.amount = 50.0049;
        s.insert(part);
        s.commit();
    }
    // What the older program's file lacked.
    for (const char *sql : {"ALTER TABLE invoice_items DROP COLUMN vat_rate_kind", "ALTER TABLE invoice_items DROP COLUMN gross_price",
                            "ALTER TABLE invoice_items DROP COLUMN net_value", "ALTER TABLE vat_rates DROP COLUMN kind",
                            "ALTER TABLE vat_rates DROP COLUMN is_hidden", "PRAGMA user_version = 3"})
        sqlite(db, QString::fromLatin1(sql));

    const ProcessResult init = run_cli(db, {QStringLiteral("init")});
    ASSERT_EQ(init.exit_code, 0) << init.err_text().toStdString();
    EXPECT_EQ(sqlite(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));

    // Totals, paid amounts and parts in whole grosze, half up (50.0049 is 50.00): each the very double
    // SQLite reads the decimal text as.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT number, total_net = 81.54, total_gross = 100.29, paid_amount = 50.0 "
                                        "FROM invoices WHERE number = 'FV/1'")),
              QStringLiteral("FV/1|1|1|1"));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT total_net = 170.16, total_gross = 209.3 FROM invoices WHERE number = 'FV/2'")),
              QStringLiteral("1|1"));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT amount = 50.0 FROM invoice_payment_breakdowns")), QStringLiteral("1"));
    // Lines: quantities and prices as typed, values in grosze, the gross price recovered, each line's kind.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT quantity, net_price, net_value, gross_value, gross_price, vat_rate_kind "
                                        "FROM invoice_items ORDER BY id")),
              QStringLiteral("1.125|6.189|6.96|7.52||TAXED\n"
                             "1.0|74.578125|74.58|91.73||TAXED\n"
                             "3.0|0.015|0.05|0.05||NP_II\n"
                             "7.0|24.3089430894309|170.16|209.3|29.9|TAXED"));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT count(*) FROM invoice_items WHERE net_value <> round(net_value, 2) "
                                        "OR gross_value <> round(gross_value, 2)")),
              QStringLiteral("0"));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT group_concat(name || '=' || kind, ', ') FROM vat_rates")),
              QStringLiteral("23%=TAXED, 8%=TAXED, 5%=TAXED, 0% wdt=ZERO_WDT, 0% exp=ZERO_EX, zw=ZW, oo=OO, np.=NP_I, "
                             "np. u p.=NP_II"));

    // A second start finds nothing to do.
    const QString before = sqlite(db, QStringLiteral("SELECT group_concat(total_gross || '/' || paid_amount) FROM invoices"));
    ASSERT_EQ(run_cli(db, {QStringLiteral("init")}).exit_code, 0);
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT group_concat(total_gross || '/' || paid_amount) FROM invoices")), before);
}
