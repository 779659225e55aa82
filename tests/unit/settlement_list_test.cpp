// Settlement threads over documents that cross the period and chains that are
// long, broken or branched; the list's compact rows say what the threads say.
#include "database/database.h"
#include "settlements/settlement_list.h"
#include "settlements/settlement_thread.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

class SettlementListTest : public ::testing::Test {
protected:
    // The company and the buyer are committed here because the helpers and the test body work
    // through other sessions.
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor());
        s.commit();
    }
    // Amounts, parent and day are the caller's choice; the category stays SALES and the hour
    // 10:00, so documents differ in time only by their day.
    Invoice add(const QString &number, double gross, double paid, std::optional<qint64> parent, const QDate &issued) {
        return insert_one_item_invoice(number, buyer_.id, gross, paid, parent, InvoiceCategory::SALES,
                                       QDateTime(issued, QTime(10, 0)));
    }
    // Raw SQL reaches states that add() has no parameters for, such as a parent id without a row.
    // The commit makes the change visible to the session the test opens later.
    static void exec(const QString &sql, const QVariantList &binds) {
        Session s = get_db();
        s.exec(sql, binds);
        s.commit();
    }
    // With `period` false the dates keep their defaults, so the same type and status can be tried
    // with and without the year 2026.
    static SettlementFilter filter(const QString &type, const QString &status, bool period) {
        SettlementFilter f;
        f.type = type;
        f.status = status;
        if (period) {
            f.from = QDate(2026, 1, 1);
            f.to = QDate(2026, 12, 31);
        }
        return f;
    }
    // Everything a row shows, as text, doubles to the last digit.
    static QString describe(const SettlementRow &r) {
        // Seventeen significant digits tell any two different doubles apart, so a row whose sum
        // was added up in another way fails even when it would look the same at two decimals.
        return QStringLiteral("%1 %2 +%3 %4 %5 [%6] %7 %8 due %9 paid %10 %11 %12")
            .arg(r.root_id)
            .arg(r.number)
            .arg(r.corrections)
            .arg(settlement_type_text(r.category, r.type))
            .arg(settlement_type_colour(r.category, r.type).name())
            .arg(r.contractor ? *r.contractor : QStringLiteral("none"))
            .arg(r.deadline.toString(Qt::ISODate))
            .arg(r.currency)
            .arg(QString::number(r.due, 'g', 17))
            .arg(QString::number(r.paid, 'g', 17))
            .arg(r.status.text())
            .arg(QString::number(r.status.remaining, 'g', 17));
    }
    // Builds the row a thread ought to give: number, category, type, deadline and currency come
    // from the root, while due, paid and status are the thread's own results over its documents. A
    // missing contractor or deadline stays unset, as describe() expects.
    static SettlementRow row_of(const SettlementThread &t) {
        SettlementRow r;
        r.root_id = t.root.id;
        r.number = t.root.number;
        r.corrections = t.corrections();
        r.category = t.root.category;
        r.type = t.root.type;
        if (t.contractor) r.contractor = t.contractor->name;
        if (t.root.payment_deadline.isValid()) r.deadline = t.root.payment_deadline.date();
        r.currency = t.root.currency;
        r.due = t.due();
        r.paid = t.paid();
        r.status = t.status();
        return r;
    }

    std::unique_ptr<TempDataDir> dir_;
    Contractor buyer_;
};

TEST_F(SettlementListTest, ThreadsAcrossThePeriodAndAwkwardChainsAndTheRowsThatShowThem) {
    // Issued before the period, corrected within it: listed with its correction.
    const Invoice r1 = add(QStringLiteral("FV/1"), 1000.0, 400.0, std::nullopt, QDate(2025, 12, 1));
    add(QStringLiteral("KOR/1"), 900.0, 100.0, r1.id, QDate(2026, 2, 1));
    // A correction of a correction, and one more correction after the period.
    const Invoice r2 = add(QStringLiteral("FV/2"), 500.0, 0.0, std::nullopt, QDate(2026, 3, 1));
    const Invoice k2 = add(QStringLiteral("KOR/2"), 450.0, 450.0, r2.id, QDate(2026, 4, 1));
    const Invoice k3 = add(QStringLiteral("KOR/3"), 400.0, 0.0, k2.id, QDate(2026, 5, 1));
    add(QStringLiteral("KOR/4"), 300.0, 0.0, r2.id, QDate(2027, 1, 10));
    exec(QStringLiteral("UPDATE invoices SET payment_deadline = '2026-03-15 00:00:00.000000', currency = 'EUR' "
                        "WHERE id = ?"),
         {r2.id});
    // Its parent and its contractor are gone: its own root, without a contractor.
    const Invoice orphan = add(QStringLiteral("KOR/5"), 80.0, 0.0, std::nullopt, QDate(2026, 6, 1));
    exec(QStringLiteral("UPDATE invoices SET parent_id = 999999, type = 'KOREKTA', contractor_id = 424242 WHERE id = ?"),
         {orphan.id});
    // Twelve documents in a chain: the two newest reach their root only ten links up.
    std::vector<Invoice> chain;
    for (int i = 0; i < 12; ++i) {
        chain.push_back(add(QStringLiteral("C/%1").arg(i), 100.0 + i, 0.0,
                            i ? std::optional<qint64>(chain.back().id) : std::nullopt, QDate(2026, 7, 1).addDays(i)));
    }

    Session s = get_db();
    std::vector<SettlementThread> all = load_settlement_threads(s, filter(QStringLiteral("Wszystkie"), QStringLiteral("Wszystkie"), true));
    QStringList shown;
    for (const SettlementThread &t : all) {
        QStringList docs;
        for (const Invoice &d : t.documents) docs << d.number;
        shown << docs.join(QLatin1Char(','));
    }
    EXPECT_EQ(shown, (QStringList{"C/1,C/2,C/3,C/4,C/5,C/6,C/7,C/8,C/9,C/10,C/11", "C/0", "KOR/5",
                                  "FV/2,KOR/2,KOR/3,KOR/4", "FV/1,KOR/1"}));
    // Read a few documents at a time (a thread's newest document in one slice,
    // its root in a later one), the threads are the same, in the same order.
    for (const std::size_t slice : {1u, 2u, 3u, 5u}) {
        for (const bool period : {true, false}) {
            const SettlementFilter f = filter(QStringLiteral("Wszystkie"), QStringLiteral("Wszystkie"), period);
            QStringList whole, sliced;
            for (const SettlementThread &t : load_settlement_threads(s, f)) whole << describe(row_of(t));
            each_settlement_thread(s, f, [&sliced](SettlementThread &&t) { sliced << describe(row_of(t)); }, slice);
            EXPECT_EQ(sliced, whole) << "slice " << slice;
        }
    }
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].status().state, SettlementState::Refund);  // 300 due, 450 paid
    EXPECT_EQ(all[4].status().state, SettlementState::Partial);
    EXPECT_FALSE(all[2].contractor);
    // One document's thread is its root's whole: from the middle of the chain, its first eleven.
    EXPECT_EQ(load_settlement_thread(s, chain[5].id)->documents.size(), 11u);
    EXPECT_EQ(load_settlement_thread(s, k3.id)->root.id, r2.id);
    EXPECT_EQ(load_settlement_thread(s, k3.id)->documents.size(), 4u);
    EXPECT_EQ(load_settlement_thread(s, chain[11].id)->root.id, chain[1].id);
    EXPECT_FALSE(load_settlement_thread(s, 999999));

    for (const char *type : {"Wszystkie", "Sprzedaż", "Zakup", "Inne"}) {
        for (const char *status : {"Wszystkie", "Opłacone", "Nieopłacone", "Częściowo"}) {
            for (bool period : {true, false}) {
                const SettlementFilter f = filter(QString::fromUtf8(type), QString::fromUtf8(status), period);
                QStringList expected, rows;
                for (const SettlementThread &t : load_settlement_threads(s, f)) expected << describe(row_of(t));
                for (const SettlementRow &r : load_settlement_rows(s, f)) rows << describe(r);
                EXPECT_EQ(rows, expected) << type << " " << status << " " << period;
            }
        }
    }
    const std::vector<SettlementRow> rows = load_settlement_rows(s, filter(QStringLiteral("Wszystkie"), QStringLiteral("Wszystkie"), true));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3].deadline, QDate(2026, 3, 15));
    EXPECT_EQ(rows[3].currency, QStringLiteral("EUR"));
    EXPECT_EQ(rows[4].contractor, buyer_.name);
}

}  // namespace
