// The invoice lists' loading, their column texts and the deletion rule.
#include "database/database.h"
#include "database/relations.h"
#include "ksef/xml_export.h"
#include "logic/output_file.h"
#include "logic/invoice_deletion.h"
#include "logic/invoice_list.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>

using namespace tarvalo;

namespace {

// Gives each test of this fixture a fresh database with one session on it, and checks what the
// list functions read back. A test stores invoices through add(), often rewrites columns with a
// raw UPDATE to reach states add() has no argument for, and then compares what listed() or a
// loader returns. Writing and reading go through the same session, so the updates have to come
// before the read they are meant to affect.
class InvoiceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: get_db() is given no path, so the new database has to be in place
        // before the session is opened.
        dir_ = test::fresh_database();
        db_.emplace(get_db());
    }
    Session &db() { return *db_; }

    // Stores one invoice and returns its id, which the tests need for their UPDATE statements. The
    // lists come back newest record first, so the expected lists run against the order of these
    // calls.
    qint64 add(InvoiceCategory category, InvoiceType type, const QDateTime &when, const QString &number) {
        test::NewInvoice f;
        f.category = category;
        f.type = type;
        f.date_issue = when;
        return test::add_invoice(db(), f, {}, number);
    }
    // Keeps the numbers in the order the loader returned them, so one comparison with a vector
    // checks both which rows came and how they were sorted.
    std::vector<QString> listed(InvoiceCategory category, const QDate &from, const QDate &to) {
        std::vector<QString> out;
        for (const ListedInvoice &r : load_invoice_list(db(), category, from, to)) out.push_back(r.invoice.number);
        return out;
    }

    // Declared before the session so that it is destroyed after it: members go in reverse order,
    // and the session must end while its directory is still held.
    std::unique_ptr<test::TempDataDir> dir_;
    std::optional<Session> db_;
};

// The period most tests filter by, 10 to 31 January 2026. The dates of the stored invoices are
// picked around these two ends, so moving an end changes which rows are expected.
const QDate kFrom(2026, 1, 10);
const QDate kTo(2026, 1, 31);

// The ends are tested at their closest moments: 9 January 23:59:59.999 must be out and 10 January
// 00:00 in, 31 January 23:59:59.999 in and 1 February 00:00 out. A filter that stopped at midnight
// of the 31st would lose that whole day, and one that stopped at 23:59 would lose its last minute.
TEST_F(InvoiceListTest, ListsTheDaysOfTheFilterBothIncludedNewestRecordFirst) {
    const QTime late(23, 59, 59, 999);
    add(InvoiceCategory::SALES, InvoiceType::VAT, QDateTime(kFrom.addDays(-1), late), "day before");
    add(InvoiceCategory::SALES, InvoiceType::VAT, QDateTime(kFrom, QTime(0, 0)), "first moment");
    add(InvoiceCategory::SALES, InvoiceType::VAT, QDateTime(kTo, QTime(23, 59)), "end 23:59");
    add(InvoiceCategory::SALES, InvoiceType::KOREKTA, QDateTime(kTo, late), "last moment");
    add(InvoiceCategory::SALES, InvoiceType::VAT, QDateTime(kTo.addDays(1), QTime(0, 0)), "day after");
    add(InvoiceCategory::PURCHASE, InvoiceType::VAT, QDateTime(kTo, QTime(12, 0)), "a purchase");
    // Older files and imports store moments without fractions, with a "T", or as a bare day.
    const qint64 bare = add(InvoiceCategory::SALES, InvoiceType::VAT, test::day(2026, 3, 1), "bare last day");
    const qint64 t_form = add(InvoiceCategory::SALES, InvoiceType::VAT, test::day(2026, 3, 1), "T first day");
    const qint64 bare_first = add(InvoiceCategory::SALES, InvoiceType::VAT, test::day(2026, 3, 1), "bare first day");
    // The three rows were stored with 1 March, outside the period, so only the text written here
    // can bring them into the list. Texts compare character by character, and a bare '2026-01-10'
    // sorts before the same day with a time behind it, so a lower bound that carried a time would
    // drop the bare first day.
    db().exec("UPDATE invoices SET date_issue = '2026-01-31' WHERE id = ?", {bare});
    db().exec("UPDATE invoices SET date_issue = '2026-01-10' WHERE id = ?", {bare_first});
    db().exec("UPDATE invoices SET date_issue = '2026-01-10T08:00:00' WHERE id = ?", {t_form});

    // Record order, not date order: the bare first day was stored last and therefore leads,
    // although it lies on the first day of the period.
    EXPECT_EQ(listed(InvoiceCategory::SALES, kFrom, kTo),
              (std::vector<QString>{"bare first day", "T first day", "bare last day", "last moment", "end 23:59",
                                    "first moment"}));
    EXPECT_EQ(listed(InvoiceCategory::PURCHASE, kFrom, kTo), std::vector<QString>{"a purchase"});
    // With both ends on the same day the filter still has to hold the whole of that day.
    EXPECT_EQ(listed(InvoiceCategory::SALES, kTo, kTo),
              (std::vector<QString>{"bare last day", "last moment", "end 23:59"}));
}

// PODATEK and INNE are left out of both lists while ZALICZKA stays. The row without a type must
// stay too: in SQL, NULL compared with the excluded types gives NULL and not true, so a plain NOT
// IN would silently drop it.
TEST_F(InvoiceListTest, SettlementAndTaxEntriesAreInNeitherList) {
    for (InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
        // The rows of the first round are still stored during the second, so the prefix shows at
        // once if one category leaks into the other's list.
        const QString prefix = enum_name(category);
        add(category, InvoiceType::PODATEK, test::day(2026, 1, 20), prefix + " PODATEK");
        add(category, InvoiceType::INNE, test::day(2026, 1, 20), prefix + " INNE");
        add(category, InvoiceType::ZALICZKA, test::day(2026, 1, 20), prefix + " ZALICZKA");
        const qint64 untyped = add(category, InvoiceType::VAT, test::day(2026, 1, 20), prefix + " untyped");
        db().exec("UPDATE invoices SET type = NULL WHERE id = ?", {untyped});
        EXPECT_EQ(listed(category, kFrom, kTo), (std::vector<QString>{prefix + " untyped", prefix + " ZALICZKA"}));
    }
}

// The rows mix the cases that could be confused: two invoices sharing a contractor, one with a
// contractor but no parts, one with a part but no contractor, and one outside the period. Parts
// swapped between A1 and A2 would show, since 100 and 23 belong to the first and 5 to the second.
TEST_F(InvoiceListTest, EachInvoiceGetsItsOwnContractorAndPaymentParts) {
    Contractor a = test::insert_contractor(db(), test::domestic_contractor());
    Contractor b;
    b.name = "Drugi";
    b.nip = "1111111111";
    db().insert(b);
    Contractor outside;
    outside.name = "Poza okresem";
    db().insert(outside);
    // Serves as input and expectation at once: the first loop stores each entry, the second finds
    // it again by number and compares.
    struct Row {
        const char *number;
        std::optional<qint64> contractor;
        std::vector<double> parts;
        QDate date;
    };
    const Row rows[] = {{"A1", a.id, {100.0, 23.0}, QDate(2026, 1, 12)},
                        {"B1", b.id, {}, QDate(2026, 1, 13)},
                        {"A2", a.id, {5.0}, QDate(2026, 1, 14)},
                        {"none", std::nullopt, {1.0}, QDate(2026, 1, 15)},
                        {"outside", outside.id, {7.0}, QDate(2026, 2, 15)}};
    for (const Row &r : rows) {
        const qint64 id = add(InvoiceCategory::SALES, InvoiceType::VAT, QDateTime(r.date, QTime(9, 0)), r.number);
        // An empty QVariant is bound as NULL, which leaves the invoice called "none" without a
        // contractor.
        db().exec("UPDATE invoices SET contractor_id = ? WHERE id = ?",
                  {r.contractor ? QVariant(*r.contractor) : QVariant(), id});
        for (double amount : r.parts) {
            InvoicePaymentBreakdown p;
            p.invoice_id = id;
            p.amount = amount;
            db().insert(p);
        }
    }
    const std::vector<ListedInvoice> list = load_invoice_list(db(), InvoiceCategory::SALES, kFrom, kTo);
    // Four of the five rows, as 15 February lies after the end of the period.
    ASSERT_EQ(list.size(), 4u);
    for (const ListedInvoice &got : list) {
        // The result can be dereferenced unchecked because the database holds no invoice whose
        // number is not in this table.
        const Row &want = *std::find_if(std::begin(rows), std::end(rows),
                                        [&](const Row &r) { return got.invoice.number == r.number; });
        EXPECT_EQ(got.contractor ? std::optional<qint64>(got.contractor->id) : std::nullopt, want.contractor)
            << want.number;
        std::vector<double> parts;
        // A part read without its amount becomes -1, which no row expects, so it cannot pass
        // unnoticed.
        for (const auto &p : got.payment_breakdowns) parts.push_back(p.amount.value_or(-1));
        EXPECT_EQ(parts, want.parts) << want.number;
    }
}

// The screen's read keeps only what its rows show: the same rows in the same
// order, the same fields and the same other party as the whole read gives,
// whatever a snapshot holds.
TEST_F(InvoiceListTest, TheShownListIsTheWholeListsRowsFieldsAndCounterparties) {
    // One contractor has a name to fall back on and the other has an empty one, so that falling
    // back to a contractor is tried with and without something to show.
    Contractor named;
    named.name = "Z kartoteki";
    db().insert(named);
    Contractor nameless;
    nameless.name = QStringLiteral("");  // empty, not NULL
    db().insert(nameless);
    // The texts go into the column as they stand, valid JSON or not. Two ways of reading a name
    // can differ on just such input: an escaped key, a key given twice, a nested name, an array, a
    // text cut off. The comparison below does not fix a result for each text; it demands that both
    // reads agree.
    const char *const snapshots[] = {
        R"({"name": "Ze zdjęcia", "nip": "1111111111"})",
        R"({"nip": "1111111111"})",                      // no name: the contractor's
        R"({"name": ""})",
        R"({"name": 17})",                               // not a text
        R"({"name": null})",
        R"({"n\u0061me": "Zapisane ze znakami ucieczki"})",
        R"({"name": "Pierwsze", "name": "Drugie"})",
        R"({"inner": {"name": "Zagnieżdżone"}})",
        R"(["name", "Tablica"])",
        R"({"name": "Urwany)",
        "nie JSON",
        "",
        "  {\"name\" :\t\"Z odstępami\" }  ",
        R"({"name": "Cudzysłów \" i ukośnik \\ i \u0105"})",
    };
    // Counts through both categories, from 1 to 112 (14 snapshots × 4 contractors × 2), and its
    // remainders choose type, day and KSeF fields.
    int n = 0;
    for (const InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
        // The other party of a sale is the buyer and that of a purchase the seller, so the column
        // under test changes sides with the category.
        const QString column = category == InvoiceCategory::SALES ? "buyer_snapshot" : "seller_snapshot";
        const QString other = category == InvoiceCategory::SALES ? "seller_snapshot" : "buyer_snapshot";
        for (const char *snapshot : snapshots) {
            // A named contractor, a nameless one, none at all, and an id that belongs to neither
            // of the two stored above.
            for (const std::optional<qint64> contractor : {std::optional<qint64>(named.id),
                                                           std::optional<qint64>(nameless.id),
                                                           std::optional<qint64>(), std::optional<qint64>(999999)}) {
                ++n;
                const InvoiceType type = n % 3 == 0 ? InvoiceType::KOREKTA : InvoiceType::VAT;
                // The day runs from the 10th (n = 20) to the 29th (n = 19), so every row falls
                // inside the period.
                const qint64 id = add(category, type, test::day(2026, 1, 10 + n % 20), QStringLiteral("FV/%1").arg(n));
                // Column names cannot be bound as parameters, so they are put into the text while
                // the values are bound. The invoice's own side gets a name that must not turn up
                // later, and the notes get a text so that finding them empty in the shown list
                // proves something.
                db().exec(QStringLiteral("UPDATE invoices SET %1 = ?, %2 = ?, contractor_id = ?, ksef_number = ?, "
                                         "is_sent_to_ksef = ?, upo_datum = ?, total_net = ?, total_gross = ?, "
                                         "notes = 'nie na liście' WHERE id = ?")
                              .arg(column, other),
                          {QString::fromUtf8(snapshot), R"({"name": "Druga strona"})",
                           contractor ? QVariant(*contractor) : QVariant(), n % 4 ? QString() : QStringLiteral("K-%1").arg(n),
                           n % 2, n % 5 ? QVariant() : QVariant(QStringLiteral("2026-01-20 10:00:00")), n * 10.5,
                           n * 12.915, id});
            }
        }
        // The last row of each category loses its snapshot, which adds NULL as a case the table of
        // texts does not have.
        db().exec(QStringLiteral("UPDATE invoices SET %1 = NULL WHERE number = 'FV/%2'").arg(column).arg(n));
    }

    for (const InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
        const std::vector<ListedInvoice> whole = load_invoice_list(db(), category, kFrom, kTo);
        const std::vector<ShownInvoice> shown = load_shown_invoice_list(db(), category, kFrom, kTo);
        // The sizes are asserted before the loop because it indexes both lists with the same i,
        // which also makes it a check of the order.
        ASSERT_EQ(shown.size(), whole.size());
        // 14 × 4 = 56 rows per category; fewer would mean that a case got lost before it was
        // compared.
        ASSERT_EQ(whole.size(), std::size(snapshots) * 4);
        std::set<QString> names;
        for (size_t i = 0; i < whole.size(); ++i) {
            const Invoice &w = whole[i].invoice;
            const Invoice &s = shown[i].invoice;
            SCOPED_TRACE(w.number.toStdString());
            EXPECT_EQ(s.id, w.id);
            EXPECT_EQ(s.number, w.number);
            EXPECT_EQ(s.category, w.category);
            EXPECT_EQ(s.type, w.type);
            EXPECT_EQ(s.contractor_id, w.contractor_id);
            EXPECT_EQ(s.date_issue, w.date_issue);
            EXPECT_EQ(s.total_net, w.total_net);
            EXPECT_EQ(s.total_gross, w.total_gross);
            EXPECT_EQ(s.ksef_number, w.ksef_number);
            EXPECT_EQ(s.is_sent_to_ksef, w.is_sent_to_ksef);
            EXPECT_EQ(s.upo_datum, w.upo_datum);
            EXPECT_EQ(invoice_type_text(s), invoice_type_text(w));
            EXPECT_EQ(ksef_status_text(s), ksef_status_text(w));
            // The whole read is the yardstick: the name that comes ready with the shown row must
            // equal the one worked out from the full invoice and its contractor.
            EXPECT_EQ(shown[i].counterparty, counterparty_name(w, whole[i].contractor));
            EXPECT_TRUE(s.notes.isEmpty());  // nor anything else the rows do not show
            names.insert(shown[i].counterparty);
        }
        // The cases reach every outcome: a snapshot's name, the contractor's, and none.
        EXPECT_TRUE(names.count("Ze zdjęcia") && names.count("Z kartoteki") && names.count("Brak") &&
                    names.count("Zapisane ze znakami ucieczki") && names.count("Z odstępami"));
        EXPECT_FALSE(names.count("Druga strona"));
        // Read a few rows at a time, the contractors named per slice: the same rows and names.
        for (const std::size_t slice : {1u, 3u, 7u}) {
            std::vector<std::pair<qint64, QString>> sliced;
            // With 56 rows, slices of 3 leave a rest of 2, slices of 7 come out even after 8, and
            // slices of 1 put each row on its own, so both a full and a partly filled last slice
            // are covered.
            each_shown_invoice(db(), category, kFrom, kTo,
                               [&sliced](ShownInvoice &&r) { sliced.emplace_back(r.invoice.id, r.counterparty); }, slice);
            ASSERT_EQ(sliced.size(), shown.size()) << slice;
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(sliced[i], std::make_pair(shown[i].invoice.id, shown[i].counterparty)) << "slice " << slice;
            }
        }
    }
}

// Every read of a list goes through an index: none scans a whole table.
TEST_F(InvoiceListTest, LoadingReadsThroughIndexesOnly) {
    // Only the WHERE text and its binds come from the code under test; the statements around them
    // are spelled out here. Each contains that text once, so the same binds fit all three.
    const InvoiceListFilter f = invoice_list_filter(InvoiceCategory::PURCHASE, kFrom, kTo);
    const QString queries[] = {
        QStringLiteral("SELECT * FROM invoices WHERE %1 ORDER BY id DESC").arg(f.where),
        QStringLiteral("SELECT * FROM contractors WHERE id IN (SELECT contractor_id FROM invoices WHERE %1)").arg(f.where),
        QStringLiteral("SELECT * FROM invoice_payment_breakdowns WHERE invoice_id IN (SELECT id FROM invoices WHERE %1)")
            .arg(f.where)};
    for (const QString &sql : queries) {
        // SQLite describes how it would run the statement. Column 3 holds the wording of a step,
        // which begins with SCAN when a table or index is walked from end to end and with SEARCH
        // when only a part is looked up.
        QSqlQuery plan = db().query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, f.binds);
        QStringList steps;
        while (plan.next()) steps << plan.value(3).toString();
        // An empty plan would otherwise pass, as the loop below would have nothing to check.
        ASSERT_FALSE(steps.isEmpty()) << sql.toStdString();
        for (const QString &step : steps) {
            EXPECT_FALSE(step.startsWith(QStringLiteral("SCAN"))) << step.toStdString() << "\nin " << sql.toStdString();
        }
    }
}

// Needs no database, since the three text functions work on the invoice and contractor passed in.
// The status rests on the category first: a sale moves from unsent to queued, numbered and
// confirmed, while the purchase without a number is "Ręczna" in spite of its sent flag and UPO
// date.
TEST(InvoiceListTexts, TypeCounterpartyAndKsefStatus) {
    Contractor contractor;
    contractor.name = "Z kartoteki";
    JsonObject buyer, seller, nameless;
    buyer.set("name", "Nabywca ze zdjęcia");
    seller.set("name", "Sprzedawca ze zdjęcia");
    // A snapshot that is there but holds no name; the contractor's name must step in, as the
    // queued sale expects.
    nameless.set("nip", "1111111111");
    struct Case {
        const char *what;
        std::optional<InvoiceCategory> category;
        InvoiceType type;
        OptJson buyer, seller;
        bool with_contractor;
        QString ksef_number;
        bool sent;
        bool upo;
        QString type_text, counterparty, status;
    };
    // In the last case both snapshots are filled, yet without a category neither can be picked as
    // the other party, so the name is "Brak".
    const Case cases[] = {
        {"sale, buyer snapshot", InvoiceCategory::SALES, InvoiceType::VAT, buyer, seller, true, {}, false, false,
         "Sprzedaż", "Nabywca ze zdjęcia", "Nie wysłano"},
        {"sale queued", InvoiceCategory::SALES, InvoiceType::VAT, nameless, seller, true, {}, true, false,
         "Sprzedaż", "Z kartoteki", "W kolejce"},
        {"sale numbered", InvoiceCategory::SALES, InvoiceType::RYCZALT, {}, {}, false, "K-1", true, false,
         "Sprzedaż", "Brak", "Wysłano (Czekam na UPO)"},
        {"correction confirmed", InvoiceCategory::SALES, InvoiceType::KOREKTA, buyer, {}, false, "K-2", true, true,
         "Korekta", "Nabywca ze zdjęcia", "Wysłana i Potwierdzona"},
        {"purchase, seller snapshot", InvoiceCategory::PURCHASE, InvoiceType::VAT, buyer, seller, true, "K-3", true,
         false, "Zakup", "Sprzedawca ze zdjęcia", "Pobrana z KSeF"},
        {"purchase typed", InvoiceCategory::PURCHASE, InvoiceType::VAT, buyer, {}, true, {}, true, true, "Zakup",
         "Z kartoteki", "Ręczna"},
        {"no category", std::nullopt, InvoiceType::VAT, buyer, seller, false, {}, false, false, "-", "Brak",
         "Nie wysłano"},
    };
    for (const Case &c : cases) {
        Invoice inv;
        inv.category = c.category;
        inv.type = c.type;
        inv.buyer_snapshot = c.buyer;
        inv.seller_snapshot = c.seller;
        inv.ksef_number = c.ksef_number;
        inv.is_sent_to_ksef = c.sent;
        if (c.upo) inv.upo_datum = test::day(2026, 1, 2);
        const std::optional<Contractor> linked = c.with_contractor ? std::optional(contractor) : std::nullopt;
        EXPECT_EQ(invoice_type_text(inv), c.type_text) << c.what;
        EXPECT_EQ(counterparty_name(inv, linked), c.counterparty) << c.what;
        EXPECT_EQ(ksef_status_text(inv), c.status) << c.what;
    }
}

// Refused and not found are told apart: an invoice with a KSeF number raises
// InvoiceDeletionRefused, while an id that is already gone gives false. The invoice without a
// number goes together with its payment parts.
TEST_F(InvoiceListTest, AnInvoiceWithAKsefNumberIsNeverDeleted) {
    const qint64 sent = add(InvoiceCategory::SALES, InvoiceType::VAT, test::day(2026, 1, 20), "FV/1/2026");
    db().exec("UPDATE invoices SET ksef_number = 'K-9' WHERE id = ?", {sent});
    const qint64 local = add(InvoiceCategory::SALES, InvoiceType::VAT, test::day(2026, 1, 20), "FV/2/2026");
    InvoicePaymentBreakdown part;
    part.invoice_id = local;
    db().insert(part);
    db().commit();

    // Written out instead of EXPECT_THROW because the message is checked too. FAIL leaves the test
    // if the call returns at all.
    try {
        delete_invoice_checked(db(), sent);
        FAIL() << "deleted";
    } catch (const InvoiceDeletionRefused &e) {
        EXPECT_TRUE(e.message().startsWith("Nie można usunąć faktury FV/1/2026: została przyjęta w KSeF (nr KSeF: K-9)."))
            << e.message().toStdString();
    }
    ASSERT_TRUE(delete_invoice_checked(db(), local));
    EXPECT_FALSE(delete_invoice_checked(db(), local));  // gone already
    db().commit();
    EXPECT_TRUE(db().get<Invoice>(sent));
    EXPECT_FALSE(db().get<Invoice>(local));
    EXPECT_TRUE(payment_breakdowns_of(db(), local).empty());
}

TEST_F(InvoiceListTest, AStoredDocumentIsWrittenByteForByteAndReplacesTheFile) {
    QTemporaryDir out;
    const QString path = out.filePath("Faktura.xml");
    {
        // The inner scope closes the file, and with that flushes it, before the new document is
        // written over it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));  // longer than the new document: nothing of it may remain
    }
    Invoice inv;
    // Mixed line ends and Polish letters make any detour visible: a text-mode write or a parse and
    // re-save could change the line ends, and a wrong encoding would break the letters.
    inv.ksef_xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Faktura>\n  <P_2>Żółć/1</P_2>\r\n</Faktura>");
    const QByteArray expected = inv.ksef_xml.toUtf8();
    write_output_file(path, ksef::invoice_xml_bytes(db(), inv, std::nullopt));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"Faktura.xml"});  // no temporary left

    // A missing directory is neither created nor passed over in silence; the caller gets an
    // exception.
    EXPECT_THROW(write_output_file(out.filePath("missing/dir/f.xml"), expected), std::runtime_error);
}

}  // namespace
