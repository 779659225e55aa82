// tarvalo-cli demo-data: the same file for the same seed, files the program's
// own checks accept (FA(3) schema, totals, chains, numbering, tax numbers) for
// each kind of company, and no demo data over a file in use.
#include "database/database.h"
#include "database/relations.h"
#include "demo/demo_data.h"
#include "demo/demo_invoices.h"
#include "invoicing/invoice_load.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"
#include "invoicing/invoice_snapshots.h"
#include "ksef/fa3_validator.h"
#include "ksef/xml_generator.h"
#include "logic/numbering_service.h"
#include "logic/password_hash.h"
#include "logic/revenue_service.h"
#include "logic/tax_number.h"
#include "support/db_dump.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;
using tarvalo::demo::CompanyKind;

namespace {

// Contents are compared as text, table by table and row by row, not as file bytes. The call points
// get_db at the given file and leaves it there, so a test that opens its own session afterwards
// must set the path again first.
QString dump_of(const QString &db) {
    configure_database_path(db);
    Session s = get_db();
    return database_dump(s);
}

// Every listed document against the FA(3) schema: the program's validator and
// one xmllint run over all the files.
QString fa3_problems(const QStringList &documents) {
    // An empty result means every document passed both checks. The index in the validator's
    // messages is also the file name, so document 7 is 7.xml in what xmllint prints.
    QString problems;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < documents.size(); ++i) {
        const QByteArray bytes = documents[i].toUtf8();
        const auto own = ksef::validate_fa3(bytes);
        if (!own.valid) problems += QStringLiteral("dokument %1: %2\n").arg(i).arg(own.message());
        const QString path = dir.filePath(QStringLiteral("%1.xml").arg(i));
        QFile f(path);
        // A failed or short write ends the check with a non-empty text, so the caller fails
        // instead of having xmllint judge a cut file. Each QFile is closed when its turn of the
        // loop ends, which puts the bytes on disk before xmllint reads them.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QStringLiteral("cannot write ") + path;
        files << path;
    }
    // With --nonet xmllint fetches nothing from the network, so whatever the schema refers to has
    // to be found through the local catalog named in XML_CATALOG_FILES.
    const ProcessResult r = run_program(
        QStringLiteral("xmllint"),
        QStringList{QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"), schema_path(ksef::kFa3Schema)} + files,
        {}, {QStringLiteral("XML_CATALOG_FILES=") + schema_path(QStringLiteral("catalog.xml"))});
    if (r.exit_code != 0) problems += r.err_text();
    return problems;
}

// SQL NULL reads as 0 here, so max() over no rows gives 0 and not an error.
int count(Session &s, const QString &sql, const QVariantList &binds = {}) { return s.scalar(sql, binds).toInt(); }

}  // namespace

// Each file is made by a separate run of the program, so two equal dumps show that the seed alone
// decides the content and that nothing is carried over in memory.
TEST(DemoData, SameSeedSameFileOtherSeedOtherFile) {
    QTemporaryDir dir;
    // The lambda returns a value, and GoogleTest's ASSERT macros work only in functions returning
    // void, so failures here are EXPECTs and the dump is taken even after a failed run.
    auto make = [&](const QString &name, const QString &seed) {
        const QString db = dir.filePath(name);
        const ProcessResult r = run_cli(db, {"demo-data", "--invoices", "300", "--seed", seed});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        EXPECT_TRUE(r.out_text().contains(QStringLiteral("Dane demonstracyjne zapisane w"))) << r.out_text().toStdString();
        return dump_of(db);
    };
    const QString first = make(QStringLiteral("a.db"), QStringLiteral("11"));
    const QString again = make(QStringLiteral("b.db"), QStringLiteral("11"));
    const QString other = make(QStringLiteral("c.db"), QStringLiteral("12"));
    // The leading line break ties the match to the start of a row, so rows of other tables and
    // text inside a row are not counted.
    EXPECT_GT(first.count(QStringLiteral("\ninvoices|")), 300);  // and the manual entries
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both dumps whole.
    EXPECT_TRUE(first == again) << "two runs of seed 11 differ";
    EXPECT_FALSE(first == other);
}

// One database is built for each kind of company. The checks common to all kinds come first, then
// those that belong to one kind, then the command line run over the same file.
TEST(DemoData, EveryKindOfCompanyMakesAFileTheProgramAccepts) {
    const struct {
        CompanyKind kind;
        int invoices;
    } cases[] = {{CompanyKind::VatPayer, 800}, {CompanyKind::LumpSum, 300}, {CompanyKind::Exempt, 1200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The directory is declared before the session so that it is destroyed after it: the file
        // must not go away while the session is open.
        auto dir = fresh_database();
        Session s = get_db();
        demo::DemoOptions o;
        o.invoices = c.invoices;
        o.kind = c.kind;
        o.seed = 5;
        // The summary gives the counts and the first and last day that the checks below measure
        // the stored rows against.
        const demo::DemoSummary sum = demo::write_demo_data(s, o);
        // The data must be committed by now: the jpk commands below run as separate processes and
        // would not see rows of an open transaction.
        EXPECT_FALSE(s.in_transaction());
        EXPECT_EQ(sum.sales + sum.purchases + sum.corrections, c.invoices);
        // Manual entries (PODATEK and INNE) share the invoices table but do not count towards the
        // number asked for, so 800 means 800 sales, purchases and corrections together.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE type NOT IN ('PODATEK', 'INNE')"), c.invoices);
        const CompanyConfig company = *s.first<CompanyConfig>();
        EXPECT_EQ(polish_nip_problem(company.nip), QString());

        // Totals are the sums of their items' values; every invoice has items.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices i WHERE type NOT IN ('PODATEK', 'INNE') AND ("
                           "abs(total_gross - (SELECT coalesce(sum(gross_value), 0) FROM invoice_items WHERE invoice_id = i.id)) > 1e-6 "
                           "OR abs(total_net - (SELECT coalesce(sum(net_value), 0) FROM invoice_items WHERE invoice_id = i.id)) > 1e-6 "
                           "OR NOT EXISTS (SELECT 1 FROM invoice_items WHERE invoice_id = i.id))"),
                  0);
        // Every stored amount is a whole number of grosze.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE abs(total_gross * 100 - round(total_gross * 100)) > 1e-6 "
                           "OR abs(total_net * 100 - round(total_net * 100)) > 1e-6"),
                  0);
        // An amount of 12.345 gives 1234.5 against a rounded 1235 and is caught, while the tiny
        // binary error in 12.34 stays below 1e-6. The NULL tests are needed because a comparison
        // with NULL is not true, so such a line would otherwise go uncounted.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoice_items WHERE abs(gross_value * 100 - round(gross_value * 100)) > 1e-6 "
                           "OR net_value IS NULL OR abs(net_value * 100 - round(net_value * 100)) > 1e-6 "
                           "OR vat_rate_kind IS NULL"),
                  0);
        // Mixed payments add up to the total; single ones have no parts.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices i WHERE payment_method = ? AND abs(total_gross - "
                           "(SELECT sum(amount) FROM invoice_payment_breakdowns WHERE invoice_id = i.id)) > 0.05",
                        {kMixedPaymentLabel}),
                  0);
        // The other direction of the same rule: a part hanging on an invoice with any other
        // payment method is an error.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoice_payment_breakdowns b JOIN invoices i ON i.id = b.invoice_id "
                           "WHERE i.payment_method <> ?", {kMixedPaymentLabel}),
                  0);

        // Corrections point at an earlier document of the same category, some at corrections.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices k LEFT JOIN invoices p ON p.id = k.parent_id WHERE k.type = 'KOREKTA' "
                           "AND (p.id IS NULL OR p.date_issue > k.date_issue OR p.category <> k.category "
                           "OR k.related_invoice_number <> p.number)"),
                  0);
        // Only corrections may have a parent document.
        EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE parent_id IS NOT NULL AND type <> 'KOREKTA'"), 0);
        EXPECT_GT(count(s, "SELECT count(*) FROM invoices k JOIN invoices p ON p.id = k.parent_id WHERE p.type = 'KOREKTA'"), 0);

        // Every sales number is the one its setting makes from its position, and
        // the numbering goes on from the last of them.
        for (const InvoiceType family : {InvoiceType::VAT, InvoiceType::KOREKTA}) {
            // Corrections are numbered by a setting of their own, so each family is checked
            // against its own format.
            const NumberingSetting setting = numbering_setting_for(s, InvoiceCategory::SALES, family);
            // RYCZALT sales share the numbering of VAT sales and are read together with them. For
            // corrections the dash only fills the second placeholder and adds no type.
            QSqlQuery q = s.query(QStringLiteral("SELECT number, sequence_number, date_issue FROM invoices WHERE category = 'SALES' "
                                                 "AND type IN (?, ?) ORDER BY date_issue, id"),
                                  {enum_name(family), family == InvoiceType::VAT ? QStringLiteral("RYCZALT") : QStringLiteral("-")});
            int rows = 0;
            while (q.next()) {
                ++rows;
                const QDate day = datetime_from_db(q.value(2)).date();
                // The number is built again from the setting, the stored position and the issue
                // date, so a wrong position or date shows up as well as a wrong text.
                EXPECT_EQ(q.value(0).toString(), NumberingService::format_number(setting, q.value(1).toLongLong(), day));
            }
            // Without this the loop would pass on a family that has no documents.
            EXPECT_GT(rows, 0);
        }
        InvoiceDraft next = load_invoice_draft(s, DraftMode::New, InvoiceCategory::SALES).draft;
        // Numbering can depend on the period, so the new draft is dated on the last day of the
        // data to continue the series that the last documents belong to.
        next.date_issue = sum.last_day;
        const NumberProposal proposal = propose_number(s, next).proposal;
        const int held = count(s, "SELECT count(*) FROM invoices WHERE number = ?", {proposal.number});
        EXPECT_EQ(held, 0) << proposal.number.toStdString();
        // If the last position is 57, the proposal must be 58, and 58 - 1 = 57. The month is
        // compared only when the proposal carries one; otherwise the flag is 0 and the whole year
        // counts. In a period without sales the maximum reads as 0 and the proposal must be 1. A
        // missing position gives -1, which matches neither.
        EXPECT_EQ(proposal.sequence_number.value_or(0) - 1,
                  count(s, "SELECT max(sequence_number) FROM invoices WHERE category = 'SALES' AND type IN ('VAT', 'RYCZALT') "
                           "AND sequence_year = ? AND (? = 0 OR sequence_month = ?)",
                        {sum.last_day.year(), proposal.sequence_month ? 1 : 0, sum.last_day.month()}));
        // A supplier's number comes once per supplier.
        EXPECT_EQ(count(s, "SELECT count(*) FROM (SELECT 1 FROM invoices WHERE category = 'PURCHASE' "
                           "GROUP BY contractor_id, number HAVING count(*) > 1)"),
                  0);

        // Parties: valid Polish tax numbers, snapshots as the editor freezes them.
        for (const Contractor &k : s.select<Contractor>()) {
            // Foreign tax numbers follow other rules and an empty one is allowed, so only Polish
            // numbers that are filled in are checked.
            if (!k.nip.isEmpty() && is_polish_country(k.country_code)) {
                EXPECT_EQ(polish_nip_problem(k.nip), QString()) << k.name.toStdString();
            }
            if (k.is_person) {
                EXPECT_TRUE(k.nip.isEmpty());
            }
        }
        QHash<qint64, Contractor> contractors;
        for (const Contractor &k : s.select<Contractor>()) contractors.insert(k.id, k);
        const std::vector<Invoice> invoices = s.select<Invoice>(QStringLiteral("type NOT IN ('PODATEK', 'INNE')"));
        for (const Invoice &inv : invoices) {
            const bool sale = inv.category == InvoiceCategory::SALES;
            // This has to stop the test, since the next lines dereference the contractor id. It
            // leaves the whole test, so the remaining kinds of company are not run either.
            ASSERT_TRUE(inv.contractor_id && contractors.contains(*inv.contractor_id)) << inv.number.toStdString();
            // The company is the seller on a sale and the buyer on a purchase, and the contractor
            // takes the other side. Both are compared with snapshots made now from the stored
            // rows, so the data may not change a party after its invoices are written.
            EXPECT_EQ(sale ? inv.seller_snapshot : inv.buyer_snapshot, editor_company_snapshot(company)) << inv.number.toStdString();
            EXPECT_EQ(sale ? inv.buyer_snapshot : inv.seller_snapshot, editor_contractor_snapshot(contractors.value(*inv.contractor_id)))
                << inv.number.toStdString();
            EXPECT_TRUE(inv.date_issue.date() >= sum.first_day && inv.date_issue.date() <= sum.last_day);
        }

        // The FA(3) document of every sales document is valid.
        QStringList documents;
        for (const Invoice &inv : invoices) {
            if (inv.category != InvoiceCategory::SALES) continue;
            // Catching per invoice names each document that cannot be generated and still lets the
            // rest be validated.
            try {
                documents << ksef::KsefXmlGenerator::generate_invoice_xml(s, inv, company);
            } catch (const ksef::KsefXmlError &e) {
                ADD_FAILURE() << inv.number.toStdString() << ": " << e.message().toStdString();
            }
        }
        // More than half of the documents must be sales, corrections of sales included: for 300
        // invoices at least 151. This also keeps the schema check from passing on an almost empty
        // list.
        EXPECT_GT(documents.size(), c.invoices / 2);
        // The cut to 3000 characters only limits what a failure prints; any problem still makes
        // the text non-empty.
        EXPECT_EQ(fa3_problems(documents).left(3000).toStdString(), "");

        // What sets each kind apart.
        const QSet<QString> methods = [&] {
            QSet<QString> m;
            // The methods used inside mixed payments count too, so a method that appears only as a
            // part is still found.
            QSqlQuery q = s.query(QStringLiteral("SELECT DISTINCT payment_method FROM invoices UNION SELECT DISTINCT payment_method "
                                                 "FROM invoice_payment_breakdowns"));
            while (q.next()) m.insert(q.value(0).toString());
            return m;
        }();
        if (c.kind == CompanyKind::VatPayer) {
            for (const QString &m : payment_method_names()) {
                EXPECT_TRUE(methods.contains(m)) << m.toStdString();
            }
            EXPECT_TRUE(methods.contains(kMixedPaymentLabel));
            // The payer's sales have to cover taxed, zero-rated, exempt and out-of-scope lines, so
            // each rate must occur at least once.
            for (const char *rate : {"23%", "8%", "5%", "0% wdt", "zw", "np."}) {
                EXPECT_GT(count(s, "SELECT count(*) FROM invoice_items i JOIN invoices v ON v.id = i.invoice_id "
                                   "WHERE v.category = 'SALES' AND i.vat_rate_name = ?", {QString::fromUtf8(rate)}),
                          0)
                    << rate;
            }
            // The rate must come from an NBP table A dated before the invoice, not on the same
            // day.
            EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE currency = 'EUR' AND currency_rate > 3.5 "
                               "AND currency_table_number LIKE '%/A/NBP/%' AND currency_date < date_issue"),
                      0);
            // This holds for every currency other than PLN, while the check above only asks for at
            // least one good EUR invoice.
            EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE currency <> 'PLN' AND (currency_table_number IS NULL "
                               "OR currency_date IS NULL)"),
                      0);
            // The cash method began with the last year.
            EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE is_cash_accounting = 1"), 0);
            // The limit is 1 January of the year of the last day: a document issued that day may
            // use the cash method, one from the day before may not.
            EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE is_cash_accounting = 1 AND date_issue < ?",
                            {datetime_to_db(QDateTime(QDate(sum.last_day.year(), 1, 1), QTime(0, 0)))}),
                      0);
            EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE is_exempt = 1 AND exemption_basis <> ''"), 0);
        }
        if (c.kind == CompanyKind::LumpSum) {
            // Sales of this company are RYCZALT documents and their corrections, never VAT
            // invoices.
            EXPECT_EQ(count(s, "SELECT count(*) FROM invoices WHERE category = 'SALES' AND type = 'VAT'"), 0);
            // NULL is tested on its own because NULL NOT IN (...) is not true in SQL, so a line
            // without a rate would slip through.
            EXPECT_EQ(count(s, "SELECT count(*) FROM invoice_items i JOIN invoices v ON v.id = i.invoice_id WHERE v.category = 'SALES' "
                               "AND (i.lump_sum_rate IS NULL OR i.lump_sum_rate NOT IN (SELECT rate FROM lump_sum_rates))"),
                      0);
        }
        if (c.kind == CompanyKind::Exempt) {
            EXPECT_EQ(count(s, "SELECT count(*) FROM invoice_items i JOIN invoices v ON v.id = i.invoice_id WHERE v.category = 'SALES' "
                               "AND (i.vat_rate_name <> 'zw' OR v.is_exempt = 0 OR v.exemption_basis = '')"),
                      0);
            // The limit for exemption applies to a calendar year, so every year the data touches
            // is asked about separately. A kind whose revenue passed it could not stay exempt.
            for (int year = sum.first_day.year(); year <= sum.last_day.year(); ++year) {
                EXPECT_EQ(RevenueService(s).check_vat_limit_status(std::nullopt, year).status, QStringLiteral("OK")) << year;
            }
        }
        // The month's JPK files are made (each is checked against its schema before it is written).
        for (const char *command : {"jpk-v7", "jpk-fa"}) {
            const QString out = dir->file(QStringLiteral("%1.xml").arg(QString::fromLatin1(command)));
            // The command works on the file this session wrote, and each one gets its own output
            // file in the temporary directory.
            const ProcessResult r = run_cli(dir->db_path(), {QString::fromLatin1(command), "--year",
                                                             QString::number(sum.last_day.year()), "--month", "11", "-o", out});
            EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err_text().toStdString();
        }

        // Manual entries and payments booked through the settlements.
        EXPECT_GT(sum.manual_entries, 0);
        EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE type = 'PODATEK' AND is_paid = 1"), 0);
        EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE is_paid = 0 AND category = 'SALES'"), 0);
        // Part payments: something has been paid, but more than 0.05 is still owed, so a rounding
        // difference does not count as one.
        EXPECT_GT(count(s, "SELECT count(*) FROM invoices WHERE paid_amount > 0 AND paid_amount < total_gross - 0.05 "
                           "AND payment_method = 'Przelew'"),
                  0);
    }
}

TEST(DemoData, ADatabaseInUseIsLeftAsItIsUnlessReplacedWithACopyKept) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("firma.db"));
    ASSERT_EQ(run_cli(db, {"demo-data", "--invoices", "30", "--seed", "1"}).exit_code, 0);
    const QString before = dump_of(db);

    // Without --replace the command must refuse with exit code 1, name the option that would allow
    // it, and change nothing.
    ProcessResult r = run_cli(db, {"demo-data", "--invoices", "30", "--seed", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("zawiera już faktury"))) << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("--replace")));
    EXPECT_TRUE(dump_of(db) == before);

    r = run_cli(db, {"demo-data", "--invoices", "30", "--seed", "2", "--replace"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // Exactly one copy may appear beside the file. It must hold the old content, while the file
    // itself now holds the data of the new seed.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("firma_przed_demo_*.db")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(dump_of(dir.filePath(kept.first())) == before);
    EXPECT_FALSE(dump_of(db) == before);
}

// The replacement is built beside the file and put in its place whole: a run
// stopped at any moment leaves the company's file as it was.
TEST(DemoData, AReplacementStoppedHalfWayLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("firma.db"));
    ASSERT_EQ(run_cli(db, {"demo-data", "--invoices", "30", "--seed", "1"}).exit_code, 0);
    const QString before = dump_of(db);
    // The three delays aim at different stages of the work. The run asks for 20000 invoices so
    // that it is still busy at the longest delay; one that finished earlier would have replaced
    // the file and failed the comparison. Leftovers stay in the directory, so the later rounds
    // also start with them present.
    for (int kill_after_ms : {50, 300, 800}) {
        QProcess p;
        p.start(built_program(QStringLiteral("tarvalo-cli")),
                {"--db", db, "demo-data", "--invoices", "20000", "--seed", "3", "--replace"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(kill_after_ms);
        // On Unix kill sends SIGKILL, so the program gets no chance to tidy up, and the file has
        // to be intact without its help.
        p.kill();
        // The process must be gone before the dump, or the file could be read while it is still
        // being worked on.
        p.waitForFinished();
        EXPECT_TRUE(dump_of(db) == before) << "stopped after " << kill_after_ms << " ms";
        // What it left behind is the owner's only.
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files)) {
            // Mode 0600 passes and 0644 fails. The company's file is in the listing too, so it is
            // held to the same rule.
            EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0) << f.fileName().toStdString();
        }
    }
}

TEST(DemoData, TheAdminUserLogsInWithTheGivenPasswordOnly) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.db"));
    ProcessResult r = run_cli(db, {"demo-data", "--invoices", "20", "--admin-password", "Tajne-12"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Użytkownik admin")));
    configure_database_path(db);
    Session s = get_db();
    const std::optional<User> u = s.first<User>();
    // The lines below dereference the user, so a missing one has to end the test here.
    ASSERT_TRUE(u);
    EXPECT_EQ(u->username, QStringLiteral("admin"));
    EXPECT_TRUE(u->perm_settings && u->perm_settlements && u->perm_declarations && u->perm_send_ksef);
    EXPECT_TRUE(verify_password(QStringLiteral("Tajne-12"), u->password_hash));
    // A near miss, differing in case and length, must be refused.
    EXPECT_FALSE(verify_password(QStringLiteral("tajne-1"), u->password_hash));

    // Without a password there is no user: the first start asks for one.
    const QString other = dir.filePath(QStringLiteral("b.db"));
    ASSERT_EQ(run_cli(other, {"demo-data", "--invoices", "20"}).exit_code, 0);
    // The path has to be switched before get_db, or the count would be taken from the first file,
    // which does have a user.
    configure_database_path(other);
    Session t = get_db();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM users")).toInt(), 0);
}

TEST(DemoData, EuroRatesFollowTheNbpTablesOfTheDayBefore) {
    // The table number is the count of working days in the year of the table, not of the sale. For
    // 9 March 2026 the table is Friday's, 6 March: 20 working days in January, 20 in February and
    // 5 in March make 045. The sale day's own table is never used, even when that day is a working
    // day.
    const struct {
        QDate sale;
        QDate table_day;
        const char *table;
    } cases[] = {
        {QDate(2026, 1, 2), QDate(2025, 12, 31), "251/A/NBP/2025"},  // no table on New Year's Day
        {QDate(2026, 1, 5), QDate(2026, 1, 2), "001/A/NBP/2026"},    // Monday: Friday's, the year's first
        {QDate(2026, 3, 9), QDate(2026, 3, 6), "045/A/NBP/2026"},    // 6 January is no working day either
        {QDate(2026, 4, 7), QDate(2026, 4, 3), "065/A/NBP/2026"},    // Easter Monday skipped
        {QDate(2025, 12, 29), QDate(2025, 12, 23), "248/A/NBP/2025"},  // 24-26 December
    };
    for (const auto &c : cases) {
        const demo::DemoRate r = demo::demo_eur_rate(c.sale);
        EXPECT_EQ(r.table_day, c.table_day);
        EXPECT_EQ(r.table, QString::fromLatin1(c.table));
        // The rate itself is not fixed by the test, only kept within a plausible range; the table
        // and its day are exact.
        EXPECT_GT(r.rate, 4.0);
        EXPECT_LT(r.rate, 4.5);
    }
}
