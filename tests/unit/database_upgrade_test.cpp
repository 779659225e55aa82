// What a start costs the file: a new file is written in one transaction, a
// current one not at all, and an older one's snapshots are filled once, as
// they always were filled.
#include "database/database.h"
#include "database/deferred_upgrade.h"
#include "database/models.h"
#include "support/test_env.h"

#include <QFile>
#include <QSqlQuery>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// SQLite raises the file change counter (header bytes 24-27) once per
// committed write transaction.
quint32 change_counter(const QString &path) {
    // The header is read straight from the file, so measuring does not go through SQLite and
    // cannot raise the counter. A missing or short file gives 0, which no finished database has.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray h = f.read(28);
    if (h.size() < 28) return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(h.constData());
    // The number is stored with its highest byte first: bytes 0, 0, 1, 2 give 258. The cast to
    // unsigned char matters because a plain char may be signed, and a byte above 127 would then
    // spoil the upper bits.
    return (quint32(b[24]) << 24) | (quint32(b[25]) << 16) | (quint32(b[26]) << 8) | quint32(b[27]);
}

// Runs the steps of a program start inside the test process. The path must be set first, since the
// two calls after it take none.
void start(const QString &path) {
    configure_database_path(path);
    init_db();
    check_and_migrate_db();
}

bool has_index(const QString &path, const char *name) {
    Session s(path);
    return s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                    {QString::fromLatin1(name)})
               .toInt() == 1;
}

// Expected text is compared character by character, so the order of keys, the spaces and the
// escapes all count. The backslashes belong to the JSON, as a raw literal leaves them alone. The
// bank name is null because the older table has no such column.
const char *const kCompany =
    R"({"nip": "5260250274", "company_name": "Firma \"Żółw\" Sp. z o.o.", "address": "ul. Długa 5/7\\B", )"
    R"("city": "Łódź", "postal_code": "90-001", "country_code": "PL", "bank_account": "", "bank_name": null})";
// A contractor is written with other keys than the company: "name" in place of "company_name", and
// the is_person flag, stored as 1, as true.
const char *const kPerson =
    R"({"nip": "1111111111", "name": "Jan Kowalski", "address": "Polna 1", "city": "Kraków", "postal_code": null, )"
    R"("country_code": "PL", "is_person": true})";
// The tab inside the stored name must come out as the two characters \t, and SQL NULL as null.
const char *const kForeign =
    R"({"nip": null, "name": "Müller GmbH\t\"Nord\"", "address": null, "city": "Berlin", "postal_code": "10115", )"
    R"("country_code": "DE", "is_person": false})";

// One invoice before and after the upgrade. On a sale the company is the seller and the contractor
// the buyer, on a purchase the reverse: S/1 ends with the company as seller, P/1 with the company
// as buyer.
struct Row {
    const char *number;
    const char *category;  // nullptr: none stored
    int contractor;        // 0: none
    const char *seller;    // stored before, nullptr = NULL
    const char *buyer;
    // nullptr here means that the column must still be NULL after the upgrade, not that it goes
    // unchecked.
    const char *seller_after;  // as the back-fill of earlier versions left it
    const char *buyer_after;
};

// An older program's file: snapshots of the invoices it kept before snapshots
// existed are missing, some of one side only. The expected texts are what the
// back-fill has always written for them.
const Row kRows[] = {
    {"S/1", "SALES", 1, nullptr, nullptr, kCompany, kPerson},
    {"P/1", "PURCHASE", 2, nullptr, nullptr, kForeign, kCompany},
    {"S/2", "SALES", 0, nullptr, nullptr, kCompany, nullptr},  // no contractor
    {"S/3", "SALES", 7, nullptr, nullptr, kCompany, nullptr},  // its contractor is gone
    {"S/4", "SALES", 2, "{}", nullptr, kCompany, kForeign},    // an empty side counts as missing
    {"P/2", "PURCHASE", 1, nullptr, "nie json", kPerson, kCompany},  // so does an unreadable one
    // A kept side stays, written back in the stored form.
    {"S/5", "SALES", 1, R"({"nip":"9", "company_name": "Stara"})", nullptr, R"({"nip": "9", "company_name": "Stara"})", kPerson},
    {"S/6", "SALES", 1, R"({"a": 1})", R"({"b": 2})", R"({"a": 1})", R"({"b": 2})"},  // both kept: untouched
    {"S/7", "SALES", 7, R"({"a":1})", nullptr, R"({"a":1})", nullptr},  // nothing it could fill
    {"K/1", nullptr, 2, nullptr, nullptr, kCompany, kForeign},  // no category reads as a sale
};

// Builds the file with plain SQL and not through the program's models, which would create today's
// schema. Nothing here sets user_version, so the upgrade has its work to do.
void write_older_file(const QString &path) {
    Session s(path);
    s.exec(QStringLiteral("CREATE TABLE company_config (id INTEGER PRIMARY KEY, company_name VARCHAR(255) NOT NULL, "
                          "nip VARCHAR(10) NOT NULL, address VARCHAR(255), city VARCHAR(100), postal_code VARCHAR(10), "
                          "country_code VARCHAR(10), bank_account VARCHAR(100))"));
    s.exec(QStringLiteral("CREATE TABLE contractors (id INTEGER PRIMARY KEY, nip VARCHAR(10), name VARCHAR(255) NOT NULL, "
                          "address VARCHAR(255), city VARCHAR(100), postal_code VARCHAR(10), country_code VARCHAR(3), "
                          "is_person BOOLEAN)"));
    s.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, number VARCHAR(50) NOT NULL, category VARCHAR(8), "
                          "type VARCHAR(8), contractor_id INTEGER, date_issue DATETIME, seller_snapshot TEXT, "
                          "buyer_snapshot TEXT)"));
    s.exec(QStringLiteral("CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, "
                          "product_name VARCHAR(255), net_price FLOAT NOT NULL, gross_value FLOAT NOT NULL)"));
    // An index that the upgrade is expected to drop in favour of ix_invoice_items_invoice_rates.
    s.exec(QStringLiteral("CREATE INDEX ix_invoice_items_invoice_id ON invoice_items (invoice_id)"));
    s.exec(QStringLiteral("INSERT INTO company_config (company_name, nip, address, city, postal_code, country_code, "
                          "bank_account) VALUES (?, '5260250274', ?, 'Łódź', '90-001', 'PL', '')"),
           {QStringLiteral("Firma \"Żółw\" Sp. z o.o."), QStringLiteral("ul. Długa 5/7\\B")});
    // The ids are fixed because the rows above refer to them: 1 is the person, 2 the foreign firm,
    // and 7 is not inserted, which makes the missing contractor of S/3 and S/7.
    s.exec(QStringLiteral("INSERT INTO contractors VALUES (1, '1111111111', 'Jan Kowalski', 'Polna 1', 'Kraków', NULL, 'PL', 1)"));
    s.exec(QStringLiteral("INSERT INTO contractors VALUES (2, NULL, ?, NULL, 'Berlin', '10115', 'DE', 0)"),
           {QStringLiteral("Müller GmbH\t\"Nord\"")});
    for (const Row &r : kRows) {
        // A null pointer becomes a typed null value, stored as SQL NULL. An empty string would be
        // a different starting state from a snapshot that was never written.
        auto text = [](const char *t) { return t ? QVariant(QString::fromUtf8(t)) : QVariant(QMetaType::fromType<QString>()); };
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, contractor_id, seller_snapshot, buyer_snapshot) "
                              "VALUES (?, ?, 'VAT', ?, ?, ?)"),
               {QString::fromLatin1(r.number), text(r.category),
                r.contractor ? QVariant(r.contractor) : QVariant(QMetaType::fromType<qlonglong>()), text(r.seller),
                text(r.buyer)});
    }
    s.commit();
}

}  // namespace

TEST(Upgrade, OlderSnapshotsAreFilledOnceAsTheyAlwaysWereAndOnlyChangesCount) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("older.db"));
    write_older_file(path);
    const ProcessResult first = run_cli(path, {QStringLiteral("init")});
    // The report counts invoices changed, not sides filled: S/1 gains two sides and S/2 only its
    // seller, yet each counts once. Of the ten rows two stay as they were, which leaves 8.
    ASSERT_EQ(first.exit_code, 0) << first.err_text().toStdString();
    // Ten invoices lack a side; S/6 is complete and S/7 cannot be filled.
    EXPECT_TRUE(first.err_text().contains(QStringLiteral("Migrated 8 invoices."))) << first.err_text().toStdString();
    {
        Session s(path);
        // Ids follow the order of insertion, so the result runs in step with the table of expected
        // rows.
        QSqlQuery q = s.query(QStringLiteral("SELECT number, seller_snapshot, buyer_snapshot FROM invoices ORDER BY id"));
        for (const Row &r : kRows) {
            ASSERT_TRUE(q.next());
            // Stops the test if the two lists are out of step, since every later comparison would
            // then be against the wrong invoice.
            ASSERT_EQ(q.value(0).toString(), QString::fromLatin1(r.number));
            for (const auto &[stored, expected] : {std::pair{q.value(1), r.seller_after}, std::pair{q.value(2), r.buyer_after}}) {
                // NULL is tested by itself, because a null value turned into text reads as an
                // empty string and the comparison below could not tell them apart.
                if (!expected) EXPECT_TRUE(stored.isNull()) << r.number << " " << stored.toString().toStdString();
                else EXPECT_EQ(stored.toString(), QString::fromUtf8(expected)) << r.number;
            }
        }
        EXPECT_FALSE(q.next());
    }
    EXPECT_FALSE(has_index(path, "ix_invoice_items_invoice_id"));
    EXPECT_TRUE(has_index(path, "ix_invoice_items_invoice_rates"));

    // Remembered as done: the next start neither writes nor reports.
    const quint32 before = change_counter(path);
    const ProcessResult second = run_cli(path, {QStringLiteral("init")});
    ASSERT_EQ(second.exit_code, 0) << second.err_text().toStdString();
    // The shortened word matches any form of the report, such as "Migrated" or "Migrating".
    EXPECT_FALSE(second.err_text().contains(QStringLiteral("Migrat"))) << second.err_text().toStdString();
    // Any committed write by the second run would raise the counter, even one that changed nothing
    // a query could show.
    EXPECT_EQ(change_counter(path), before);
}

TEST(Upgrade, AFileWithoutCompanyIsLookedAtOnceToo) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("nocompany.db"));
    write_older_file(path);
    {
        Session s(path);
        // Without a company one side of each fillable invoice cannot be completed, so the file
        // keeps missing snapshots after the upgrade.
        s.exec(QStringLiteral("DELETE FROM company_config"));
        s.commit();
    }
    start(path);
    const quint32 after_upgrade = change_counter(path);
    {
        Session s(path);
        // The contractor's side is filled, the company's stays empty.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT buyer_snapshot FROM invoices WHERE number = 'S/1'")).toString(),
                  QString::fromUtf8(kPerson));
        // The seller side is still missing here. If a start decided by looking for missing sides
        // it would try again each time, so the work has to be remembered as done, which the
        // unchanged counter below confirms.
        EXPECT_TRUE(s.scalar(QStringLiteral("SELECT seller_snapshot FROM invoices WHERE number = 'S/1'")).isNull());
    }
    for (int i = 0; i < 2; ++i) start(path);
    EXPECT_EQ(change_counter(path), after_upgrade);
}

TEST(Upgrade, NewFileIsOneTransactionAndACurrentFileCostsNoWrite) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("new.db"));
    start(path);
    // Tables, indexes, VAT rates and the version number must all arrive in a single commit; a
    // second transaction would make this 2. A start broken off half-way thus cannot leave a file
    // with only some of them.
    EXPECT_EQ(change_counter(path), 1u);
    {
        Session s(path);
        EXPECT_EQ(s.scalar(QStringLiteral("PRAGMA user_version")).toInt(), kSchemaVersion);
        EXPECT_GT(s.scalar(QStringLiteral("SELECT count(*) FROM vat_rates")).toInt(), 0);
        EXPECT_GT(s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).toInt(), 5);
    }
    EXPECT_FALSE(has_index(path, "ix_invoice_items_invoice_id"));
    // Two further starts, so that a write put off until the start after the next one would show as
    // well.
    start(path);
    start(path);
    EXPECT_EQ(change_counter(path), 1u);
}

TEST(Upgrade, TheDesktopBackFillRunsAfterTheStartAndWholeOrNotAtAll) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("later.db"));
    write_older_file(path);
    configure_database_path(path);
    init_db();
    // The schema is brought up to date at once, while filling the snapshots is left for later.
    // That is why S/1 must still lack its seller just below.
    check_and_migrate_db(DataSteps::Later);
    ASSERT_TRUE(data_steps_pending());
    {
        Session s(path);
        EXPECT_TRUE(s.scalar(QStringLiteral("SELECT seller_snapshot FROM invoices WHERE number = 'S/1'")).isNull());
    }
    {
        // Constructing the object starts the work and wait() blocks until it has ended. The block
        // destroys the object before the results are read.
        DeferredUpgrade upgrade;
        upgrade.wait();
    }
    EXPECT_FALSE(data_steps_pending());
    {
        Session s(path);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT seller_snapshot FROM invoices WHERE number = 'S/1'")).toString(),
                  QString::fromUtf8(kCompany));
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT buyer_snapshot FROM invoices WHERE number = 'S/1'")).toString(),
                  QString::fromUtf8(kPerson));
    }

    // Closing the program mid-way leaves every invoice as it was, or all filled.
    const QString big = dir.file(QStringLiteral("big.db"));
    write_older_file(big);
    {
        Session s(big);
        // Many rows make the back-fill long enough to be cut short by the waits below. The
        // expression 1 + i % 2 alternates between contractors 2 and 1, which both exist, so each
        // of these invoices can be filled.
        s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                              "INSERT INTO invoices (number, category, type, contractor_id) "
                              "SELECT 'B/' || i, 'SALES', 'VAT', 1 + i % 2 FROM n"));
        s.commit();
    }
    // The background upgrade takes no path, so the configured one has to be switched to the large
    // file first.
    configure_database_path(big);
    init_db();
    check_and_migrate_db(DataSteps::Later);
    for (int wait_ms : {0, 5, 40}) {
        {
            // Destroyed without wait(), as when the program is closed. The waits of 0, 5 and 40 ms
            // aim at different moments of the work; the test does not depend on where they land,
            // since both outcomes are accepted.
            DeferredUpgrade upgrade;
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        }
        Session s(big);
        const int filled = s.scalar(QStringLiteral("SELECT count(*) FROM invoices WHERE number LIKE 'B/%' "
                                                   "AND seller_snapshot IS NOT NULL")).toInt();
        const bool done = s.scalar(QStringLiteral("PRAGMA user_version")).toInt() == kSchemaVersion;
        // The version tells which outcome to expect. The current version demands all 30000 filled,
        // an older one demands 0; anything between, say 12000, would mean that part of the work
        // was committed alone, or that the version was raised apart from it.
        EXPECT_EQ(filled, done ? 30000 : 0) << wait_ms;
        // Once the work is complete there is nothing left to interrupt, so longer waits would
        // prove nothing.
        if (done) break;
    }
    {
        // If every attempt was cut short, this run must still finish the job from the beginning.
        DeferredUpgrade upgrade;
        upgrade.wait();
    }
    Session s(big);
    // Sellers are counted because every row of the older file ends with one. Buyers would not do:
    // S/2, S/3 and S/7 rightly stay without.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices WHERE seller_snapshot IS NULL")).toInt(), 0);
}

namespace {
// Stores a received invoice with a single item of the same gross, and leaves the commit to the
// caller. Plain SQL allows the duplicates that the upgrade has to deal with.
qint64 insert_invoice(Session &s, const QString &number, const QString &ksef_number, const QString &xml, double gross) {
    s.exec(QStringLiteral("INSERT INTO invoices (number, category, ksef_number, ksef_xml, total_gross, environment) "
                          "VALUES (?, 'PURCHASE', ?, ?, ?, 'prod')"),
           {number, ksef_number, xml, gross});
    // Must be read before the item is inserted, since that insert changes last_insert_rowid() on
    // this connection.
    const qint64 id = s.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    s.exec(QStringLiteral("INSERT INTO invoice_items (invoice_id, \"index\", product_name, net_price, gross_value) "
                          "VALUES (?, 1, 'Usługa', 100, ?)"),
           {id, gross});
    return id;
}
}  // namespace

// Older versions could store a received document twice (two synchronisations
// at once). The upgrade keeps one of each set of identical copies, with their
// corrections pointing at it; copies that differ are listed for the user, and
// the rule that a number is stored once comes when none is left.
TEST(Upgrade, CopiesOfOneKsefNumberAreMergedWhenIdenticalAndListedWhenNot) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("copies.db"));
    // The file begins complete and current, so the next start has to notice the copies even though
    // the version number says that nothing is pending.
    start(path);
    qint64 kept = 0, copy = 0, other = 0;
    {
        Session s(path);
        // While this index exists the second insert of N-1 below would fail.
        s.exec(QStringLiteral("DROP INDEX ix_invoices_ksef_number_once"));
        kept = insert_invoice(s, QStringLiteral("F/1"), QStringLiteral("N-1"), QStringLiteral("<Faktura/>"), 123.0);
        copy = insert_invoice(s, QStringLiteral("F/1"), QStringLiteral("N-1"), QStringLiteral("<Faktura/>"), 123.0);
        insert_invoice(s, QStringLiteral("F/1"), QStringLiteral("N-1"), QStringLiteral("<Faktura/>"), 123.0);
        const qint64 correction = insert_invoice(s, QStringLiteral("K/1"), QStringLiteral("N-9"), QStringLiteral("<K/>"), -23.0);
        // The correction points at the second copy, one of the two to be removed, so merging must
        // move the link or it would refer to an invoice that is gone.
        s.exec(QStringLiteral("UPDATE invoices SET parent_id = ? WHERE id = ?"), {copy, correction});
        insert_invoice(s, QStringLiteral("F/2"), QStringLiteral("N-2"), QStringLiteral("<Faktura a='1'/>"), 50.0);
        // Number and document text equal those of the first F/2 and only the gross differs, 60
        // against 50. That is enough to make them different, so neither may be dropped without the
        // user.
        other = insert_invoice(s, QStringLiteral("F/2"), QStringLiteral("N-2"), QStringLiteral("<Faktura a='1'/>"), 60.0);
        // Typed in locally, never sent: not a KSeF number at all.
        insert_invoice(s, QStringLiteral("W/1"), QString(), QString(), 1.0);
        insert_invoice(s, QStringLiteral("W/2"), QString(), QString(), 1.0);
        s.commit();
    }
    start(path);
    {
        Session s(path);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number = 'N-1'")).toInt(), 1);
        // Of the three identical copies the one stored first survives, and the correction must now
        // point at it.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT id FROM invoices WHERE ksef_number = 'N-1'")).toLongLong(), kept);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT parent_id FROM invoices WHERE ksef_number = 'N-9'")).toLongLong(), kept);
        // The items of the removed copies have to go with them; rows left behind would belong to
        // no invoice.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_items WHERE invoice_id NOT IN (SELECT id FROM invoices)")).toInt(), 0);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number = 'N-2'")).toInt(), 2);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE number LIKE 'W/%'")).toInt(), 2);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT kind FROM ksef_set_aside WHERE ksef_number = 'N-2'")).toString(),
                  QStringLiteral("duplicate"));
        // The list names the second copy by its id, so the user can find the very row that is in
        // question.
        EXPECT_TRUE(s.scalar(QStringLiteral("SELECT reason FROM ksef_set_aside WHERE ksef_number = 'N-2'"))
                        .toString()
                        .contains(QString::number(other)));
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM ksef_set_aside WHERE ksef_number = 'N-1'")).toInt(), 0);
    }
    // A unique index cannot be created while N-2 is stored twice, so a single unresolved pair
    // holds back the rule for the whole table, including the merged N-1.
    EXPECT_FALSE(has_index(path, "ix_invoices_ksef_number_once"));

    // The user deleted the wrong copy: the next start makes the rule and empties the list.
    {
        Session s(path);
        // The items go before their invoice, so none is left without its parent at any step.
        s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {other});
        s.exec(QStringLiteral("DELETE FROM invoices WHERE id = ?"), {other});
        s.commit();
    }
    start(path);
    EXPECT_TRUE(has_index(path, "ix_invoices_ksef_number_once"));
    Session s(path);
    // The entry for N-2 must disappear by itself once only one copy is left; the test deletes the
    // invoice and does not touch the list.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM ksef_set_aside")).toInt(), 0);
    // No path stores a number twice now; numberless invoices stay free.
    EXPECT_THROW(insert_invoice(s, QStringLiteral("F/3"), QStringLiteral("N-1"), QStringLiteral("<Inna/>"), 1.0), DatabaseError);
    // Ends the transaction in which the insert failed, so the session can be used for the inserts
    // that must succeed.
    s.rollback();
    EXPECT_NO_THROW(insert_invoice(s, QStringLiteral("W/3"), QString(), QString(), 1.0));
    EXPECT_NO_THROW(insert_invoice(s, QStringLiteral("W/4"), QStringLiteral(""), QString(), 1.0));
}
