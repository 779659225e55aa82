/*
 * Exercises the database layer against real SQLite files: creating the schema, upgrading older
 * files, storing and reading records, relations, sessions shared between threads, and the ordered
 * JSON objects kept in text columns. A test typically builds a file in a temporary directory, acts
 * through a Session or the model functions, and then looks at the result with raw SQL or a second
 * way of reading. Upgrades either run in process, as configure_database_path, init_db and
 * check_and_migrate_db in that order, or through the command line program where its exit code and
 * messages matter. Changes have to be committed before another session or process looks, because a
 * Session that ends without a commit rolls back.
 */
#include "database/database.h"
#include "database/models.h"
#include "database/relations.h"
#include "database/utils_paths.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

QString column_type(Session &s, const QString &table, const QString &column) {
    QSqlQuery q = s.query(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = ?"), {table, column});
    return q.next() ? q.value(0).toString() : QString();
}

// Hashes the whole content, so two equal results mean that no byte of the file changed. A file
// that cannot be opened gives an empty array, and two such results compare equal, so the path has
// to exist for the comparison to mean anything.
QByteArray file_hash(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A company snapshot as the invoice editor writes it: its eleven keys in their order.
const QString kEditorSellerSnapshot = QStringLiteral(
    "{\"nip\": \"1111111111\", \"company_name\": \"Moja Firma\", \"address\": \"Polna 1\", \"city\": \"Krakow\", "
    "\"postal_code\": \"30-001\", \"country_code\": \"PL\", \"bank_account\": \"\", \"bank_name\": \"\", "
    "\"krs\": \"0000123456\", \"bdo\": \"\", \"court_info\": \"Sad Rejonowy\"}");

// An "older program's" file: a few tables, each missing columns of today's model.
void write_old_database(const QString &path) {
    // The tables are made through a bare Session without init_db, so nothing beyond these five
    // exists. The upgrade tests rely on that: products must appear as a whole table, while the
    // tables here must gain columns.
    Session s(path);
    s.exec(QStringLiteral("CREATE TABLE company_config (id INTEGER PRIMARY KEY, company_name VARCHAR(255) NOT NULL, "
                          "nip VARCHAR(10) NOT NULL, address VARCHAR(255), city VARCHAR(100))"));
    s.exec(QStringLiteral("CREATE TABLE contractors (id INTEGER PRIMARY KEY, nip VARCHAR(10), name VARCHAR(255) NOT NULL, "
                          "address VARCHAR(255), city VARCHAR(100), postal_code VARCHAR(10), country_code VARCHAR(3), "
                          "is_person BOOLEAN)"));
    s.exec(QStringLiteral("CREATE TABLE numbering_settings (id INTEGER PRIMARY KEY, invoice_category VARCHAR(8) NOT NULL)"));
    s.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, number VARCHAR(50) NOT NULL, category VARCHAR(8), "
                          "type VARCHAR(8), contractor_id INTEGER, date_issue DATETIME, total_gross FLOAT)"));
    // Lacks "index", whose name is an SQL keyword.
    s.exec(QStringLiteral("CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, "
                          "product_name VARCHAR(255), net_price FLOAT NOT NULL, gross_value FLOAT NOT NULL)"));
    // Without this commit the session's destructor would roll everything back and the tests would
    // start from an empty file.
    s.commit();
}

}  // namespace

TEST(Database, FreshFileHasEveryTableAndTheModelTypes) {
    auto dir = fresh_database();
    Session s = get_db();
    const QStringList tables = s.connection().tables();
    for (const char *t : {"numbering_settings", "company_config", "vat_rates", "lump_sum_rates", "contractors",
                          "products", "invoices", "invoice_items", "invoice_payment_breakdowns", "users"}) {
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    }
    EXPECT_EQ(column_type(s, "invoices", "category"), "VARCHAR(8)");    // longest name: PURCHASE
    EXPECT_EQ(column_type(s, "invoices", "type"), "VARCHAR(8)");        // ZALICZKA
    EXPECT_EQ(column_type(s, "invoices", "number"), "VARCHAR(50)");
    EXPECT_EQ(column_type(s, "invoices", "ksef_xml"), "TEXT");
    EXPECT_EQ(column_type(s, "invoices", "is_paid"), "BOOLEAN");
    EXPECT_EQ(column_type(s, "company_config", "ksef_cert_content"), "BLOB");
    EXPECT_EQ(column_type(s, "numbering_settings", "template"), "VARCHAR(50)");
    EXPECT_EQ(column_type(s, "invoice_items", "index"), "INTEGER");
    // No DEFAULT clauses: the program applies defaults.
    QSqlQuery q = s.query(QStringLiteral("SELECT count(*) FROM pragma_table_info('invoices') WHERE dflt_value IS NOT NULL"));
    ASSERT_TRUE(q.next());
    // A consequence for the raw INSERT statements in these tests: a column they leave out holds
    // NULL, not the model's default.
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(Database, RecordsRoundTripWithDefaultsAndStoredForms) {
    auto dir = fresh_database();
    Session s = get_db();
    // Only the number, the date and the buyer are set, so the SALES, VAT, Przelew and 0 read back
    // below are defaults that came from the record, not from the table.
    Invoice inv;
    inv.number = QStringLiteral("1/2026");
    inv.date_issue = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
    JsonObject buyer;
    buyer.set(QStringLiteral("nip"), QStringLiteral("5260250274"));
    buyer.set(QStringLiteral("name"), QStringLiteral("Ąę Sp. z o.o."));
    buyer.set(QStringLiteral("is_person"), false);
    inv.buyer_snapshot = buyer;
    s.insert(inv);
    s.commit();
    // insert writes the new row's key back into the record, and the reads below depend on it.
    EXPECT_GT(inv.id, 0);

    QSqlQuery raw = s.query(QStringLiteral("SELECT category, type, date_issue, payment_method, buyer_snapshot, "
                                           "seller_snapshot, is_paid FROM invoices WHERE id = ?"), {inv.id});
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.value(0).toString(), "SALES");
    EXPECT_EQ(raw.value(1).toString(), "VAT");
    // Midnight is written out in full with six fractional digits. With every part at a fixed
    // width, comparing such texts as strings also orders them by time.
    EXPECT_EQ(raw.value(2).toString(), "2026-03-05 00:00:00.000000");
    EXPECT_EQ(raw.value(3).toString(), "Przelew");
    // The stored form has one space after each colon and comma, leaves letters such as Ą unescaped
    // and keeps the keys in the order they were set. Other tests compare whole texts, so a change
    // of spacing would break them too.
    EXPECT_EQ(raw.value(4).toString(), QStringLiteral("{\"nip\": \"5260250274\", \"name\": \"Ąę Sp. z o.o.\", \"is_person\": false}"));
    // A snapshot that was never set is stored as NULL, not as an empty object, and it comes back
    // as an empty optional.
    EXPECT_TRUE(raw.value(5).isNull());
    EXPECT_EQ(raw.value(6).toInt(), 0);

    auto back = s.get<Invoice>(inv.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->date_issue, inv.date_issue);
    EXPECT_EQ(back->buyer_snapshot->text("name"), QStringLiteral("Ąę Sp. z o.o."));
    EXPECT_FALSE(back->seller_snapshot.has_value());
    EXPECT_TRUE(back->contractor_id == std::nullopt);
}

// The uniqueness rule covers sales only. A supplier chooses the number on its own invoice, so
// equal numbers among purchases are ordinary data, while a repeated sales number has to fail with
// DatabaseError.
TEST(Database, SalesNumbersAreUniqueAndPurchasesKeepTheirSuppliersNumbers) {
    auto dir = fresh_database();
    Session s = get_db();
    Invoice sale = Invoice::new_record();
    sale.number = QStringLiteral("1/2026");
    s.insert(sale);
    // Two suppliers' "1/2026" and the company's own stand side by side.
    for (int i = 0; i < 2; ++i) {
        // The first round meets the company's own 1/2026, the second meets that one and the first
        // purchase as well. Neither may throw.
        Invoice purchase = Invoice::new_record();
        purchase.number = QStringLiteral("1/2026");
        purchase.category = InvoiceCategory::PURCHASE;
        EXPECT_NO_THROW(s.insert(purchase));
    }
    // new_record leaves the category at sales, so this one clashes with the first sale. Coming
    // after the purchases, it also shows that they did not loosen the rule.
    Invoice second_sale = Invoice::new_record();
    second_sale.number = QStringLiteral("1/2026");
    EXPECT_THROW(s.insert(second_sale), DatabaseError);
}

TEST(Database, UpgradeReplacesTheNumberIndexOfBothCategoriesKeepingRows) {
    auto dir = fresh_database();
    {
        // A file of the earlier rule: one number across sales and purchases.
        Session s = get_db();
        // Turns a fresh file back into one of the earlier rule by swapping the index. The block
        // then closes its session, so nothing of it is still open on the file when the upgrade
        // starts.
        s.exec(QStringLiteral("DROP INDEX ix_invoices_sales_number"));
        s.exec(QStringLiteral("CREATE UNIQUE INDEX ix_invoices_number ON invoices (number)"));
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type) VALUES ('1/2026', 'SALES', 'VAT'), "
                              "('FZ/7', 'PURCHASE', 'VAT')"));
        s.commit();
    }
    init_db();
    check_and_migrate_db();
    Session s = get_db();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 2);
    // scalar gives an invalid QVariant when the query returns no row, so this checks that the old
    // index is gone, not that some value is zero.
    EXPECT_FALSE(s.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'ix_invoices_number'")).isValid());
    // This insert would have broken the old index, because a sale already holds 1/2026. It now has
    // to pass.
    s.exec(QStringLiteral("INSERT INTO invoices (number, category, type) VALUES ('1/2026', 'PURCHASE', 'VAT')"));
    // The type is different here, KOREKTA instead of VAT, and the insert still fails: the number
    // is unique across all sales, whatever their type.
    EXPECT_THROW(s.exec(QStringLiteral("INSERT INTO invoices (number, category, type) VALUES ('1/2026', 'SALES', 'KOREKTA')")),
                 DatabaseError);
}

// Takes a file with too few tables and columns through the upgrade, then checks three things: the
// declared types, the values given to a row that was there before, and that records can be written
// to the upgraded tables.
TEST(Database, UpgradeAddsMissingColumnsToEveryTableWithTheirDefaults) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("old.db"));
    write_old_database(path);
    {
        // The row has to be stored before the upgrade, because the checks on has_attachment,
        // tax_system and payment_deadline are about what rows already present receive.
        Session s(path);
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type) VALUES ('A/1', 'SALES', 'VAT')"));
        s.commit();
    }
    // The path comes first because init_db and check_and_migrate_db take no argument and work on
    // the configured file, as does get_db afterwards.
    configure_database_path(path);
    init_db();
    check_and_migrate_db();
    Session s = get_db();
    EXPECT_EQ(column_type(s, "invoices", "has_attachment"), "BOOLEAN");
    EXPECT_EQ(column_type(s, "invoices", "seller_snapshot"), "TEXT");
    EXPECT_EQ(column_type(s, "invoices", "tax_system"), "TEXT");
    EXPECT_EQ(column_type(s, "invoices", "currency_rate"), "REAL");
    EXPECT_EQ(column_type(s, "invoices", "payment_deadline"), "DATETIME");
    EXPECT_EQ(column_type(s, "invoices", "sequence_year"), "INTEGER");
    EXPECT_EQ(column_type(s, "company_config", "ksef_public_key_prod"), "BLOB");
    EXPECT_EQ(column_type(s, "company_config", "taxation_form"), "TEXT");
    EXPECT_EQ(column_type(s, "invoice_items", "index"), "INTEGER");
    EXPECT_EQ(column_type(s, "invoice_items", "vat_rate_name"), "TEXT");
    // Every table of the model is upgraded.
    EXPECT_EQ(column_type(s, "contractors", "is_vat_payer"), "BOOLEAN");
    // Only presence is checked: column_type returns an empty string for a missing column, and the
    // exact type is left open here.
    EXPECT_FALSE(column_type(s, "contractors", "email").isEmpty());
    EXPECT_EQ(column_type(s, "numbering_settings", "is_default"), "BOOLEAN");
    EXPECT_FALSE(column_type(s, "numbering_settings", "period_type").isEmpty());
    // Tables that did not exist were created complete.
    EXPECT_EQ(column_type(s, "products", "is_gross_mode"), "BOOLEAN");

    // Existing rows take a new row's value where the model has one, and stay empty where it has none.
    QSqlQuery q = s.query(QStringLiteral("SELECT has_attachment, tax_system, payment_deadline FROM invoices "
                                         "WHERE number = 'A/1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), QVariant(0));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("RYCZALT"));
    EXPECT_TRUE(q.value(2).isNull());
    // Ends the statement, which is still standing on its row. Left active, it would stay open on
    // the file while this session goes on to insert and commit.
    q.finish();
    auto inv = s.first<Invoice>(QStringLiteral("number = ?"), {QStringLiteral("A/1")});
    ASSERT_TRUE(inv);
    EXPECT_FALSE(inv->has_attachment);
    // A contractor can still be read and written though the file lacks columns.
    auto contractors = s.select<Contractor>();
    EXPECT_TRUE(contractors.empty());
    // Lines can be stored in the upgraded table, their position included.
    InvoiceItem item;
    item.invoice_id = inv->id;
    item.index = 2;
    // The position column is named by an SQL keyword and was added by the upgrade, so this insert
    // and the read after it also show that the generated statements cope with that name.
    s.insert(item);
    s.commit();
    EXPECT_EQ(s.get<InvoiceItem>(item.id)->index, 2);
}

// On a sale the company is the seller and the contractor the buyer; on a purchase the two change
// places. The test builds one invoice of each kind, one without a contractor and one with a seller
// already stored, runs the program twice, and checks both the snapshots and what was reported.
TEST(Database, SnapshotBackFillFollowsTheRolesOfEachCategory) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("legacy.db"));
    write_old_database(path);
    {
        Session s(path);
        s.exec(QStringLiteral("INSERT INTO company_config (company_name, nip, address, city) VALUES ('Moja Firma', '1111111111', 'Polna 1', 'Kraków')"));
        // This is the first row of an INTEGER PRIMARY KEY table, so it gets id 1, the
        // contractor_id used by the invoices below.
        s.exec(QStringLiteral("INSERT INTO contractors (nip, name, city, is_person) VALUES ('2222222222', 'Dostawca', 'Gdańsk', 0)"));
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, contractor_id) VALUES ('S/1', 'SALES', 'VAT', 1)"));
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, contractor_id) VALUES ('P/1', 'PURCHASE', 'VAT', 1)"));
        // With no contractor only the company's side can be filled. The invoice still counts as
        // migrated, and its buyer stays NULL for good.
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type) VALUES ('N/1', 'SALES', 'INNE')"));
        // Saved by the editor after snapshots existed, the buyer's side lost since.
        s.exec(QStringLiteral("ALTER TABLE invoices ADD COLUMN seller_snapshot TEXT"));
        // Only the seller's column exists at this point, so the upgrade still has to add
        // buyer_snapshot itself.
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, contractor_id, seller_snapshot) "
                              "VALUES ('S/2', 'SALES', 'VAT', 1, ?)"),
               {kEditorSellerSnapshot});
        s.commit();
    }
    // Runs the program as a separate process, which is what makes its exit code and its two output
    // streams available to check. The session above is committed and closed by then.
    const ProcessResult first = run_cli(path, {QStringLiteral("init")});
    ASSERT_EQ(first.exit_code, 0) << first.err_text().toStdString();
    // The upgrade has already added the snapshot columns by the time the back-fill looks.
    // Progress goes to standard error: standard output carries only results.
    EXPECT_FALSE(first.err_text().contains(QStringLiteral("Adding seller_snapshot column...")));
    EXPECT_TRUE(first.err_text().contains(QStringLiteral("Migrating existing invoices to snapshots...")));
    // The four are S/1 and P/1, which lacked both sides, N/1, which could get its seller only, and
    // S/2, which lacked its buyer.
    EXPECT_TRUE(first.err_text().contains(QStringLiteral("Migrated 4 invoices."))) << first.err_text().toStdString();
    EXPECT_FALSE(first.out_text().contains(QStringLiteral("Migrat"))) << first.out_text().toStdString();

    Session s(path);
    auto sale = s.first<Invoice>(QStringLiteral("number = 'S/1'"));
    auto purchase = s.first<Invoice>(QStringLiteral("number = 'P/1'"));
    ASSERT_TRUE(sale && purchase);
    EXPECT_EQ(sale->buyer_snapshot->text("name"), "Dostawca");
    EXPECT_EQ(sale->seller_snapshot->text("company_name"), "Moja Firma");
    EXPECT_EQ(purchase->seller_snapshot->text("name"), "Dostawca");
    EXPECT_EQ(purchase->buyer_snapshot->text("company_name"), "Moja Firma");
    // The back-fill writes only the keys every writer fills.
    EXPECT_FALSE(sale->buyer_snapshot->contains("regon"));
    EXPECT_FALSE(sale->buyer_snapshot->contains("is_vat_payer"));
    // The seven contractor keys are nip, name, address, city, postal_code, country_code and
    // is_person. The company's eight have company_name in place of name, no is_person, and
    // bank_account and bank_name in addition.
    EXPECT_EQ(sale->buyer_snapshot->entries().size(), 7);
    EXPECT_EQ(sale->seller_snapshot->entries().size(), 8);
    // A snapshot that was there already is written back as it was stored, keys in their order.
    QSqlQuery kept = s.query(QStringLiteral("SELECT seller_snapshot, buyer_snapshot FROM invoices WHERE number = 'S/2'"));
    ASSERT_TRUE(kept.next());
    // The editor's text has eleven keys and the back-fill writes eight, so a snapshot rebuilt from
    // company_config would lose krs, bdo and court_info and fail this comparison.
    EXPECT_EQ(kept.value(0).toString(), kEditorSellerSnapshot);
    EXPECT_TRUE(kept.value(1).toString().startsWith(QStringLiteral("{\"nip\": \"2222222222\", \"name\": \"Dostawca\"")))
        << kept.value(1).toString().toStdString();
    kept.finish();  // an open read would hold off the next run's writes

    // The back-fill is done once: the invoice without contractor keeps its NULL
    // buyer, and the next start neither looks again nor reports anything.
    const ProcessResult second = run_cli(path, {QStringLiteral("init")});
    ASSERT_EQ(second.exit_code, 0) << second.err_text().toStdString();
    EXPECT_FALSE(second.err_text().contains(QStringLiteral("Migrat"))) << second.err_text().toStdString();
    auto none = s.first<Invoice>(QStringLiteral("number = 'N/1'"));
    EXPECT_FALSE(none->buyer_snapshot.has_value());
}

// A file may have invoices before any company data is entered. The contractor's side must still be
// filled, and the company's side must stay NULL instead of becoming a snapshot of empty fields.
TEST(Database, BackFillWithoutCompanyWritesContractorSnapshotsOnly) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("nocompany.db"));
    write_old_database(path);
    {
        Session s(path);
        s.exec(QStringLiteral("INSERT INTO contractors (nip, name) VALUES ('2222222222', 'Klient')"));
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, contractor_id) VALUES ('S/1', 'SALES', 'VAT', 1)"));
        s.commit();
    }
    configure_database_path(path);
    init_db();
    check_and_migrate_db();
    Session s(path);
    auto sale = s.first<Invoice>();
    EXPECT_EQ(sale->buyer_snapshot->text("name"), "Klient");
    EXPECT_FALSE(sale->seller_snapshot.has_value());
}

// Two files the program must not touch: one that is no database and one marked with a higher
// schema version. Each refusal means exit code 1, a message on standard error and an unchanged
// hash, so the check has to come before the first write.
TEST(Database, ForeignOrNewerFilesAreRefusedAndLeftUntouched) {
    TempDataDir dir;
    const QString text_file = dir.file(QStringLiteral("notes.db"));
    {
        QFile f(text_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Forty bytes repeated twenty times make 800, well beyond SQLite's 100-byte header, so the
        // file is refused for its content and not for being too short. The block closes the file,
        // which flushes it before it is hashed.
        f.write(QByteArray("To nie jest baza danych, tylko notatka.\n").repeated(20));
    }
    const QByteArray before = file_hash(text_file);
    ProcessResult r = run_cli(text_file, {QStringLiteral("init")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie jest bazą danych"))) << r.err_text().toStdString();
    EXPECT_EQ(file_hash(text_file), before);

    const QString newer = dir.file(QStringLiteral("newer.db"));
    {
        Session s(newer);
        // The table lacks nearly all columns of the model, so an upgrade that went ahead in spite
        // of the version would change the file and its hash.
        s.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT)"));
        s.commit();
        s.query(QStringLiteral("PRAGMA user_version = 99"));
    }
    const QByteArray newer_before = file_hash(newer);
    r = run_cli(newer, {QStringLiteral("init")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nowszej wersji programu"))) << r.err_text().toStdString();
    EXPECT_EQ(file_hash(newer), newer_before);
}

TEST(Paths, UserDataDirectoryAndTheWorkingDirectoryException) {
    TempDataDir dir;  // sets XDG_CONFIG_HOME
    EXPECT_EQ(get_user_data_dir(), QDir(dir.path()).filePath(QStringLiteral("Tarvalo")));
    // The directory has to exist once its path has been asked for: QFile does not create missing
    // directories, and tarvalo.db is opened for writing there further down.
    EXPECT_TRUE(QDir(get_user_data_dir()).exists());
    EXPECT_EQ(get_file_path(QStringLiteral("app_secret.key")), QDir(dir.path()).filePath(QStringLiteral("Tarvalo/app_secret.key")));

    QTemporaryDir work;
    // The working directory belongs to the whole process, so the old one is kept here and put back
    // at the end for the tests that follow.
    const QString old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // Nowhere yet: the user data directory's file.
    EXPECT_EQ(get_app_data_path(), get_file_path(QStringLiteral("tarvalo.db")));
    // Only the working directory has one: that file.
    { QFile f(QDir(work.path()).filePath(QStringLiteral("tarvalo.db"))); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    // An empty file is enough, since its presence decides and not its content. Both sides go
    // through canonicalFilePath, so a relative path or a symbolic link in the temporary directory
    // makes no difference as long as the same file is meant.
    EXPECT_EQ(QFileInfo(get_app_data_path()).canonicalFilePath(),
              QFileInfo(QDir(work.path()).filePath(QStringLiteral("tarvalo.db"))).canonicalFilePath());
    // Both have one: the user data directory wins.
    { QFile f(get_file_path(QStringLiteral("tarvalo.db"))); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    EXPECT_EQ(get_app_data_path(), get_file_path(QStringLiteral("tarvalo.db")));
    QDir::setCurrent(old_cwd);
}

TEST(Models, PersonNamePartsAndRateFamilies) {
    // Blanks around the name are dropped and the rest is cut at the first space. "Jan Maria
    // Rokita" gives "Jan" and "Maria Rokita", a single word leaves the last name empty, and in "
    // Anna  Nowak " the second of the two inner spaces stays at the front of " Nowak".
    const struct { const char *name; const char *first; const char *last; } cases[] = {
        {"Jan Maria Rokita", "Jan", "Maria Rokita"}, {"Jan", "Jan", ""}, {"   ", "", ""}, {"  Anna  Nowak ", "Anna", " Nowak"},
    };
    for (const auto &c : cases) {
        Contractor k;
        k.name = QString::fromUtf8(c.name);
        const auto [first, last] = k.person_name_parts();
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(last, QString::fromUtf8(c.last)) << c.name;
    }
    EXPECT_TRUE(is_exempt_rate_name(QStringLiteral("ZW")));
    for (const char *n : {"oo", "NP", "np.", "Odwrotne obciążenie"}) EXPECT_TRUE(is_reverse_charge_rate_name(QString::fromUtf8(n))) << n;
    // The whole name has to match: this one begins with the accepted "np." and is still a
    // different rate.
    EXPECT_FALSE(is_reverse_charge_rate_name(QStringLiteral("np. u p.")));
}

// QJsonObject sorts its keys, so it could not give back a stored text in its own order. These
// cases hold JsonObject to the order of the text, through nesting, escapes and loose white space.
TEST(Models, StoredJsonObjectsKeepTheirKeyOrder) {
    const struct { const char *text; QStringList keys; } cases[] = {
        {"{\"nip\": \"1\", \"name\": \"N\", \"address\": null, \"is_person\": false}",
         {"nip", "name", "address", "is_person"}},
        // Nested documents, and keys and values holding quotes, commas, colons and braces.
        {"{\"z\": {\"a\": 1, \"b\": [1, {\"c\": 2}]}, \"a\\\"b,c\": \"x}, \\\"y\\\": {\", \"m\": [], \"\u00e9\\u0105\": true}",
         {"z", "a\"b,c", "m", QString::fromUtf8("éą")}},
        {"{\n  \"b\" :\t1 ,\r\n  \"a\":2\n}", {"b", "a"}},
        {"{}", {}},
    };
    for (const auto &c : cases) {
        const auto o = JsonObject::from_json(QString::fromUtf8(c.text));
        ASSERT_TRUE(o) << c.text;
        QStringList keys;
        for (const auto &e : o->entries()) keys << e.first;
        EXPECT_EQ(keys, c.keys) << c.text;
    }
    // Picks the nested case by its position in the list, so a new case has to go after it.
    const auto nested = JsonObject::from_json(QString::fromUtf8(cases[1].text));
    EXPECT_EQ(nested->value(QStringLiteral("a\"b,c")).toString(), QStringLiteral("x}, \"y\": {"));
    EXPECT_EQ(nested->value(QStringLiteral("z")).toObject().value(QStringLiteral("b")).toArray().size(), 2);
    // Writing and parsing again must give an equal object, with the quote inside the key and the
    // braces inside the value escaped on the way out and read back.
    EXPECT_EQ(JsonObject::from_json(nested->to_json()), nested);
    // Well-formed JSON is not enough: a text whose top level is an array gives an empty optional,
    // just as the cut-off text below does.
    EXPECT_FALSE(JsonObject::from_json(QStringLiteral("[1, 2]")));
    EXPECT_FALSE(JsonObject::from_json(QStringLiteral("{\"a\": ")));
}

// While a SharedParses object lives, parsing the same text again may hand out the earlier result.
// The test checks that this cannot be noticed: results equal those parsed alone, a change to one
// copy does not reach the next, and an inner scope may end before the outer one.
TEST(Models, TextsParsedWithinOneReadShareTheirObjectButNotItsChanges) {
    // Besides two good objects there is a cut-off text, an array and a null string, so failed
    // parses have to repeat correctly as well.
    const QString texts[] = {QStringLiteral("{\"nip\": \"1\", \"name\": \"N\"}"), QStringLiteral("{\"name\": \"M\"}"),
                             QStringLiteral("{\"a\": "), QStringLiteral("[1]"), QString()};
    std::vector<std::optional<JsonObject>> alone;
    // Parsed before any sharing scope exists, these results are the reference for all comparisons
    // below.
    for (const QString &t : texts) alone.push_back(JsonObject::from_json(t));
    std::optional<JsonObject> changed;
    {
        const JsonObject::SharedParses outer;
        {
            const JsonObject::SharedParses inner;  // ends first; the outer one keeps sharing
            changed = JsonObject::from_json(texts[0]);
            // Changes a copy of the first text's object while the scope is open. If the shared
            // object itself were changed, the rounds below would read "changed" where alone[0] has
            // "N".
            changed->set(QStringLiteral("name"), QStringLiteral("changed"));
        }
        // The second round asks for texts the outer scope has already seen, so it checks repeated
        // results and not just first parses.
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(JsonObject::from_json(texts[i]), alone[i]) << i;
        }
    }
    // With both scopes gone the changed copy has to keep its own data, so it may not depend on
    // anything the scopes held.
    EXPECT_EQ(changed->text(QStringLiteral("name")), QStringLiteral("changed"));
    EXPECT_EQ(JsonObject::from_json(texts[0]), alone[0]);
    EXPECT_EQ(alone[0]->text(QStringLiteral("name")), QStringLiteral("N"));
}

TEST(Models, StoredJsonObjectsAreWrittenAsQtWritesEachValue) {
    // Whatever path writes a value, the text is QJsonDocument's own, so files
    // keep reading back (and comparing) the same.
    auto qt_text = [](const QJsonValue &v) {
        // The value is wrapped in an array to make a document of it, and the two brackets are cut
        // off again: for 12 the document is [12], and the middle part is 12.
        QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(1, a.size() - 2));
    };
    // The strings sit where escaping could differ: empty and null, quote, backslash, line break
    // and tab, a control character, 0x7F, letters outside ASCII, a character of four UTF-8 bytes,
    // and half a surrogate pair.
    const QJsonValue values[] = {
        QStringLiteral("Kraków"), QString(), QStringLiteral(""), QStringLiteral("a\"b"), QStringLiteral("c:\\d"),
        QStringLiteral("line\nnext\ttab"), QString(QChar(1)) + QStringLiteral("x"), QString(QChar(0x7F)),
        QString::fromUtf8("żółć €"), QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xD800)),
        QJsonValue(QJsonValue::Null), true, false, 1.5, 12, QJsonObject{{"k", "v"}}, QJsonArray{1, "x"},
    };
    for (const QJsonValue &v : values) {
        JsonObject o;
        o.set(QStringLiteral("k\"ey"), v);
        // The key holds a quote, so keys must be escaped like values; for 12 the text is {"k\"ey":
        // 12}. The form of arg with two arguments fills both places in one pass, so a percent sign
        // in the first could not be taken for a placeholder.
        EXPECT_EQ(o.to_json(), QStringLiteral("{%1: %2}").arg(qt_text(QStringLiteral("k\"ey")), qt_text(v)))
            << qt_text(v).toStdString();
    }
}

TEST(Relations, DeletingAnInvoiceTakesItsItemsAndPaymentPartsOnly) {
    auto dir = fresh_database();
    Session s = get_db();
    Invoice a = Invoice::new_record(), b = Invoice::new_record();
    a.number = QStringLiteral("A");
    b.number = QStringLiteral("B");
    s.insert(a);
    s.insert(b);
    // Both invoices get the same three items and one payment part. B is the control: a delete that
    // ignored the invoice id would empty it too.
    for (const Invoice *inv : {&a, &b}) {
        for (int i = 0; i < 3; ++i) {
            InvoiceItem item;
            item.invoice_id = inv->id;
            item.product_name = QStringLiteral("poz %1").arg(i);
            s.insert(item);
        }
        InvoicePaymentBreakdown part;
        part.invoice_id = inv->id;
        s.insert(part);
    }
    Invoice corr = Invoice::new_record();
    corr.number = QStringLiteral("KOR/A");
    corr.parent_id = a.id;
    s.insert(corr);
    s.commit();

    const auto items = items_of(s, a.id);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].product_name, QStringLiteral("poz 0"));  // insertion order
    EXPECT_EQ(items[2].product_name, QStringLiteral("poz 2"));
    ASSERT_EQ(corrections_of(s, a.id).size(), 1u);
    EXPECT_EQ(parent_of(s, corr)->number, QStringLiteral("A"));

    delete_invoice(s, a.id);
    s.commit();
    EXPECT_FALSE(s.get<Invoice>(a.id));
    EXPECT_TRUE(items_of(s, a.id).empty());
    EXPECT_TRUE(payment_breakdowns_of(s, a.id).empty());
    EXPECT_EQ(items_of(s, b.id).size(), 3u);
    EXPECT_EQ(payment_breakdowns_of(s, b.id).size(), 1u);
}

// Every declared column of `a` and `b` gives the same stored value.
template <class R> void expect_same_record(const R &a, const R &b, int row) {
    // Goes through the model's own column list, so a new column is compared without a change here.
    // Null is checked separately because in Qt a null string equals an empty one, while in the
    // database NULL and '' are different values.
    for (const auto &c : Table<R>::columns()) {
        const QVariant x = c.get(a), y = c.get(b);
        EXPECT_EQ(x.isNull(), y.isNull()) << row << " " << c.info.name.toStdString();
        EXPECT_EQ(x, y) << row << " " << c.info.name.toStdString();
    }
}

// Reads the same rows in two ways, through select and through a QSqlQuery with read_record, and
// expects equal records. The query is the reference for odd stored values and for how each kind of
// bound value behaves; fixed row counts make sure that both are not wrong together.
TEST(Sessions, RecordsAndBoundValuesReadAsAQueryReadsThem) {
    auto dir = fresh_database();
    Session s = get_db();
    // What another program may have stored: bytes that are not UTF-8, a non-character,
    // numbers in the other numeric type, a text or bytes in a number or text column.
    const char *rows[] = {
        "1, 'Kraków', 2, 3.5, 0.23, ''",
        "1, CAST(x'4BC3' AS TEXT), 2.5, 5, NULL, NULL",
        "1, CAST(x'41EFBFBF42' AS TEXT), NULL, 'abc', 0, 'zw'",
        "2, x'00FF41', '7', NULL, 1, CAST(x'F09F9880' AS TEXT)",
        "NULL, NULL, 3, 1e300, -0.0, 'np.'",
    };
    for (const char *r : rows) {
        // The six values of each text fill the columns from invoice_id to vat_rate_name; both
        // prices are the same in every row.
        s.exec(QStringLiteral("INSERT INTO invoice_items (invoice_id, product_name, \"index\", quantity, vat_rate, "
                              "vat_rate_name, net_price, gross_value) VALUES (%1, 0.5, 0)").arg(QString::fromUtf8(r)));
    }
    s.commit();
    const auto through_query = [&](const QString &where, const QVariantList &binds) {
        // Records are compared by position, so the reference is ordered by id and select has to
        // deliver that order too.
        QSqlQuery q = s.query(QStringLiteral("SELECT * FROM invoice_items WHERE ") + where + QStringLiteral(" ORDER BY id"), binds);
        std::vector<InvoiceItem> out;
        while (q.next()) out.push_back(read_record<InvoiceItem>(q));
        return out;
    };
    // Two of the counts traced: true binds as 1 and finds the first three rows, whose quantities
    // 3.5, 5 and 'abc' all sort above 3.4. The list of 2 and 1 finds four, because the fifth row's
    // invoice_id is NULL and matches no comparison.
    const struct { const char *where; QVariantList binds; size_t rows; } reads[] = {
        {"1 = 1", {}, 5},
        {"vat_rate_name IS ?", {QString()}, 1},  // a null text binds as NULL
        {"vat_rate_name = ?", {QString()}, 0},
        {"vat_rate_name = ?", {QStringLiteral("")}, 1},
        {"invoice_id = ? AND quantity > ?", {true, 3.4}, 3},  // a text sorts after every number
        {"invoice_id IN (?, ?)", {qint64(2), 1u}, 4},
        {"product_name = ?", {QString::fromUtf8("Kraków")}, 1},
        {"product_name = ?", {QByteArray("\x00\xFF" "A", 3)}, 1},  // bytes bind as a blob
        {"invoice_id = ?", {QVariant::fromValue<qulonglong>(2)}, 1},  // as its text, as Qt binds it
        {"invoice_id = ?", {QVariant(QMetaType::fromType<int>())}, 0},
    };
    for (const auto &r : reads) {
        const std::vector<InvoiceItem> expected = through_query(QString::fromLatin1(r.where), r.binds);
        const std::vector<InvoiceItem> got = s.select<InvoiceItem>(QString::fromLatin1(r.where), r.binds);
        ASSERT_EQ(expected.size(), r.rows) << r.where;
        ASSERT_EQ(got.size(), expected.size()) << r.where;
        for (size_t i = 0; i < got.size(); ++i) expect_same_record(got[i], expected[i], int(i));
        // first must return the same row that select puts first, and an empty optional where
        // select finds nothing.
        const std::optional<InvoiceItem> first = s.first<InvoiceItem>(QString::fromLatin1(r.where), r.binds);
        ASSERT_EQ(first.has_value(), !expected.empty()) << r.where;
        if (first) expect_same_record(*first, expected.front(), 0);
    }
    // Too many bound values and an unknown column both have to throw; an empty result would look
    // like a search without matches.
    EXPECT_THROW(s.select<InvoiceItem>(QStringLiteral("id = ?"), {1, 2}), DatabaseError);
    EXPECT_THROW(s.select<InvoiceItem>(QStringLiteral("no_such_column = ?"), {1}), DatabaseError);

    // A read stopped after its first row holds no lock: another session writes at once.
    ASSERT_TRUE(s.first<InvoiceItem>());
    Session writer = get_db();
    writer.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id IS NULL"));
    writer.commit();
    // Five rows less the one with a NULL invoice_id. The session that was already open sees the
    // other one's commit.
    EXPECT_EQ(s.select<InvoiceItem>().size(), 4u);
}

TEST(Sessions, UncommittedWorkIsRolledBackAndInvisibleToOthers) {
    auto dir = fresh_database();
    {
        Session s = get_db();
        Contractor c;
        c.name = QStringLiteral("Nie zapisany");
        s.insert(c);
        // No commit: the destructor rolls back.
    }
    Session reader = get_db();
    // This read also has to let go of the file when it ends. If it kept a transaction open, the
    // reader would hold on to its old view or block the writer's commit below.
    EXPECT_TRUE(reader.select<Contractor>().empty());

    Session writer = get_db();
    Contractor c;
    c.name = QStringLiteral("Zapisany");
    writer.insert(c);
    // Not visible to another session before the commit...
    EXPECT_TRUE(reader.select<Contractor>().empty());
    writer.commit();
    // ...and visible right after it, without reopening.
    ASSERT_EQ(reader.select<Contractor>().size(), 1u);
}

// Three threads write forty records each to one file. SQLite allows one writer at a time, so the
// others must wait for the lock; a busy error would appear as a DatabaseError and be counted.
TEST(Sessions, WritersOfTwoThreadsWaitForEachOtherInsteadOfFailing) {
    auto dir = fresh_database();
    std::atomic<int> failures{0};
    auto work = [&failures](int thread_no) {
        // An exception leaving a std::thread function ends the whole process, so it is caught here
        // and counted in an atomic shared by the three threads.
        try {
            for (int i = 0; i < 40; ++i) {
                // Each round opens its own session inside the thread, because a Qt database
                // connection may be used only by the thread that created it.
                Session s = get_db();
                Contractor c;
                c.name = QStringLiteral("T%1-%2").arg(thread_no).arg(i);
                // The insert starts the write, and the select then runs inside the same open
                // transaction, so a thread holds the lock across both until it commits.
                s.insert(c);
                s.select<Contractor>(QStringLiteral("name LIKE ?"), {QStringLiteral("T%")});
                s.commit();
            }
        } catch (const DatabaseError &) {
            ++failures;
        }
    };
    std::thread a(work, 1), b(work, 2), c(work, 3);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
    Session s = get_db();
    // Three threads with forty commits each make 120, so no write was lost without an error
    // either.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM contractors")).toInt(), 120);
}
