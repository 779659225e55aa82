// Payments as dated rows: an older file's paid amounts become rows exactly, `pay`
// and the editor add rows, rows are listed and removed, the totals are their sums.
#include "database/database.h"
#include "database/models.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

class PaymentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor()).id;
        s.commit();
    }

    ProcessResult cli(const QStringList &args) { return run_cli(dir_->db_path(), args); }

    qint64 save(const QString &json) {
        const QString path = dir_->file(QStringLiteral("faktura.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(json.toUtf8());
        f.close();
        const ProcessResult r = cli({"invoice", "save", "--json", path});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        return QJsonDocument::fromJson(r.out).object().value("id").toInteger();
    }

    // A 1000 net + 230 VAT sale of 2026-03-02 with the payment rows given.
    qint64 sale(const QString &payments, const QString &extra = {}) {
        return save(QStringLiteral(R"({"date_issue": "2026-03-02", "contractor_id": %1,
            "items": [{"name": "Usługa", "quantity": 1, "price": 1000, "vat_rate_name": "23%"}],
            "payments": [%2]%3})")
                        .arg(buyer_)
                        .arg(payments, extra));
    }

    QJsonArray payments(qint64 id) {
        const ProcessResult r = cli({"payments", "--invoice", QString::number(id)});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }

    QJsonObject pay(qint64 id, const QString &amount, const QString &date, int exit_code = 0) {
        const ProcessResult r = cli({"pay", "--invoice", QString::number(id), "--amount", amount, "--date", date,
                                     "--method", "Przelew"});
        EXPECT_EQ(r.exit_code, exit_code) << r.err_text().toStdString();
        last_err_ = r.err_text();
        return QJsonDocument::fromJson(r.out).object();
    }

    // (date, amount, from_editor) of each row, in the listed order.
    static QStringList rows_text(const QJsonArray &rows) {
        QStringList out;
        for (const QJsonValue &v : rows) {
            const QJsonObject o = v.toObject();
            out << QStringLiteral("%1 %2 %3").arg(o.value("date").toString(), o.value("amount").toString(),
                                                  o.value("from_editor").toBool() ? "E" : "S");
        }
        return out;
    }

    std::unique_ptr<TempDataDir> dir_;
    qint64 buyer_ = 0;
    QString last_err_;
};

}  // namespace

TEST_F(PaymentsTest, PaymentsInPartsAreRowsAndTheTotalsTheirSums) {
    const qint64 id = sale(R"({"method": "Przelew", "amount": "1230.00", "date": "2026-03-16"})");
    EXPECT_TRUE(payments(id).isEmpty());  // a transfer due later is no payment
    pay(id, "615", "2026-03-20");
    const QJsonObject after = pay(id, "615,00", "2026-04-10");
    EXPECT_EQ(after.value("paid").toString(), QStringLiteral("1230.00"));
    EXPECT_EQ(after.value("status").toString(), QStringLiteral("Rozliczona"));
    const QJsonArray rows = payments(id);
    EXPECT_EQ(rows_text(rows), (QStringList{"2026-03-20 615.00 S", "2026-04-10 615.00 S"}));
    EXPECT_EQ(rows.at(0).toObject().value("method").toString(), QStringLiteral("Przelew"));

    // The first one was booked by mistake: removed, the thread owes it again.
    const ProcessResult removed = cli({"payment-remove", "--id", QString::number(rows.at(0).toObject().value("id").toInteger())});
    ASSERT_EQ(removed.exit_code, 0) << removed.err_text().toStdString();
    const QJsonObject thread = QJsonDocument::fromJson(removed.out).object();
    EXPECT_EQ(thread.value("paid").toString(), QStringLiteral("615.00"));
    EXPECT_EQ(thread.value("status").toString(), QStringLiteral("Częściowo"));
    Session s = get_db();
    const auto inv = s.get<Invoice>(id);
    EXPECT_DOUBLE_EQ(inv->paid_amount.value_or(0), 615.0);
    EXPECT_EQ(inv->paid_date.date(), QDate(2026, 4, 10));
    EXPECT_FALSE(inv->is_paid);
    s.close();

    // A zero payment is no payment.
    pay(id, "0", "2026-04-11", 1);
    EXPECT_TRUE(last_err_.contains(QStringLiteral("nie może być zerowa"))) << last_err_.toStdString();
    EXPECT_EQ(payments(id).size(), 1);
    const ProcessResult none = cli({"payment-remove", "--id", "9999"});
    EXPECT_EQ(none.exit_code, 1);
}

TEST_F(PaymentsTest, TheEditorsRowsFollowTheInvoiceAndAnEditKeepsTheBookedOnes) {
    // 230 paid in cash at once, 1000 by transfer later.
    const qint64 id = sale(R"({"method": "Gotówka", "amount": "230.00", "date": "2026-03-02"},
                              {"method": "Przelew", "amount": "1000.00", "date": "2026-03-16"})");
    EXPECT_EQ(rows_text(payments(id)), (QStringList{"2026-03-02 230.00 E"}));
    pay(id, "1000", "2026-03-18");
    // Saved again as it is: the cash row is written once more, the booked transfer stays.
    save(QStringLiteral(R"({"mode": "edit", "invoice_id": %1})").arg(id));
    EXPECT_EQ(rows_text(payments(id)), (QStringList{"2026-03-02 230.00 E", "2026-03-18 1000.00 S"}));
    Session s = get_db();
    EXPECT_DOUBLE_EQ(s.get<Invoice>(id)->paid_amount.value_or(0), 1230.0);
    s.close();

    // A row of the invoice's own payment tab changes in the editor, not here.
    const qint64 cash_row = payments(id).at(0).toObject().value("id").toInteger();
    const ProcessResult refused = cli({"payment-remove", "--id", QString::number(cash_row)});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral("Zmień ją w edycji faktury"))) << refused.err_text().toStdString();

    // The box "paid in full" pays the rest on the day of the save.
    const qint64 boxed = sale(R"({"method": "Przelew", "amount": "1230.00", "date": "2026-03-16"})", R"(, "paid": true)");
    const QJsonArray rows = payments(boxed);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value("amount").toString(), QStringLiteral("1230.00"));
    EXPECT_TRUE(rows.at(0).toObject().value("from_editor").toBool());
    // `invoice show` carries them too.
    const ProcessResult shown = cli({"invoice", "show", QString::number(id)});
    EXPECT_EQ(QJsonDocument::fromJson(shown.out).object().value("payments").toArray().size(), 2);
}

// A file from before payments had rows: each paid amount becomes a row on its
// paid date, to the grosz, told apart as the editor told cash from the rest.
TEST(PaymentsUpgradeTest, PaidAmountsBecomeRowsExactlyOnce) {
    const auto dir = fresh_database();
    {
        Session s = get_db();
        struct Old {
            const char *number;
            const char *method;
            double gross;
            double paid;
            const char *paid_date;  // nullptr: none stored
        };
        const Old olds[] = {
            {"1/2026", "Gotówka", 123.0, 123.0, "2026-03-02 00:00:00.000000"},      // paid at once
            {"2/2026", "Przelew", 1230.0, 600.55, "2026-03-20 00:00:00.000000"},    // booked in settlements
            {"3/2026", "Mieszana (Wiele metod)", 200.0, 200.0, "2026-04-01 00:00:00.000000"},  // 50 cash + 150 later
            {"4/2026", "Przelew", 99.99, 0.0, nullptr},                              // unpaid
            {"5/2026", "Przelew", 80.0, 80.0, nullptr},                              // marked paid, no date
        };
        for (const Old &o : olds) {
            s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, date_issue, payment_method, total_net, "
                                  "total_gross, paid_amount, paid_date, is_paid) "
                                  "VALUES (?, 'SALES', 'VAT', '2026-03-02 10:00:00.000000', ?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(o.number), QString::fromUtf8(o.method), o.gross, o.gross, o.paid,
                    o.paid_date ? QVariant(QString::fromLatin1(o.paid_date)) : QVariant(), o.paid == o.gross});
        }
        s.exec(QStringLiteral("INSERT INTO invoice_payment_breakdowns (invoice_id, payment_method, amount) VALUES "
                              "(3, 'Gotówka', 50), (3, 'Przelew', 150)"));
        s.exec(QStringLiteral("DROP TABLE payments"));
        s.exec(QStringLiteral("PRAGMA user_version = 2"));
        s.commit();
    }
    const ProcessResult init = run_cli(dir->db_path(), {QStringLiteral("init")});
    ASSERT_EQ(init.exit_code, 0) << init.err_text().toStdString();
    const ProcessResult again = run_cli(dir->db_path(), {QStringLiteral("init")});
    ASSERT_EQ(again.exit_code, 0) << again.err_text().toStdString();

    Session s = get_db();
    EXPECT_EQ(s.scalar(QStringLiteral("PRAGMA user_version")).toInt(), kSchemaVersion);
    QStringList rows;
    QSqlQuery q = s.query(QStringLiteral("SELECT i.number, p.payment_date, printf('%.2f', p.amount), p.from_editor "
                                         "FROM payments p JOIN invoices i ON i.id = p.invoice_id ORDER BY p.invoice_id, p.id"));
    while (q.next()) {
        rows << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                  q.value(3).toBool() ? "E" : "S");
    }
    EXPECT_EQ(rows, (QStringList{
                        "1/2026 2026-03-02 00:00:00.000000 123.00 E",
                        "2/2026 2026-03-20 00:00:00.000000 600.55 S",
                        "3/2026 2026-04-01 00:00:00.000000 50.00 E",
                        "3/2026 2026-04-01 00:00:00.000000 150.00 S",
                        "5/2026 2026-03-02 10:00:00.000000 80.00 S",
                    }));
    // The stored totals are what they were, and equal the rows' sums.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices i WHERE abs(COALESCE(i.paid_amount, 0) - "
                                      "(SELECT COALESCE(SUM(amount), 0) FROM payments p WHERE p.invoice_id = i.id)) > 1e-9"))
                  .toInt(),
              0);
}
