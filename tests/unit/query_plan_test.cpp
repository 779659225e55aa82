// Every list and summary the screens, the CLI and the files read is found
// through an index: no statement they run walks the whole invoices or
// invoice_items table. The statements are caught as the readers run, so a
// query added to any of them is checked without being named here.
#include "database/database.h"
#include "ksef/invoice_sources.h"
#include "logic/invoice_list.h"
#include "logic/jpk_service.h"
#include "logic/numbering_service.h"
#include "logic/revenue_service.h"
#include "settlements/settlement_list.h"
#include "settlements/settlement_thread.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// Text and binds are kept together because plan_of prepares the same SQL again and needs a value
// for each placeholder.
struct Statement {
    QString sql;
    QVariantList binds;
};

// The name goes into the failure message; run gets a new Session and a directory for files. The
// two JPK readers write there, the others ignore it.
struct Reader {
    const char *name;
    std::function<void(Session &, const QString &dir)> run;
};

constexpr int kYear = 2026;
constexpr int kMonth = 3;

// To put another list or export under the check, add an entry here: the main test runs it with the
// observer set and judges the statements it sent. An entry that never reads invoices or
// invoice_items fails, since the test asks for at least one such statement.
const Reader kReaders[] = {
    {"sales list of a month",
     [](Session &s, const QString &) { load_invoice_list(s, InvoiceCategory::SALES, QDate(kYear, kMonth, 1), QDate(kYear, kMonth, 31)); }},
    {"purchase list of a month",
     [](Session &s, const QString &) { load_invoice_list(s, InvoiceCategory::PURCHASE, QDate(kYear, kMonth, 1), QDate(kYear, kMonth, 31)); }},
    {"sales and purchase lists of a month on screen",
     [](Session &s, const QString &) {
         for (const InvoiceCategory c : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE})
             load_shown_invoice_list(s, c, QDate(kYear, kMonth, 1), QDate(kYear, kMonth, 31));
     }},
    {"settlements of a year",
     [](Session &s, const QString &) {
         SettlementFilter f;
         f.from = QDate(kYear, 1, 1);
         f.to = QDate(kYear, 12, 31);
         load_settlement_threads(s, f);
     }},
    {"settlements list rows of a year, and of a type",
     [](Session &s, const QString &) {
         // The end date stays open here, unlike in the entry above, and the rows are loaded
         // without and then with a type. Each form of the filter can build a different statement
         // and so a different plan.
         SettlementFilter f;
         f.from = QDate(kYear, 1, 1);
         load_settlement_rows(s, f);
         f.type = QStringLiteral("Zakup");
         load_settlement_rows(s, f);
     }},
    {"one settlement thread",
     [](Session &s, const QString &) {
         // Takes a document that has a parent, so the thread holds more than a single invoice.
         // Were there no such document in the fixtures, the id would be 0.
         load_settlement_thread(s, s.scalar(QStringLiteral("SELECT MAX(id) FROM invoices WHERE parent_id IS NOT NULL")).toLongLong());
     }},
    {"declarations of a year",
     [](Session &s, const QString &) {
         RevenueService revenue(s);
         // The twelve months are read in one go before the single figures are asked for, so the
         // statements of the joint read are caught along with those the figures still run
         // themselves.
         revenue.read_months(kYear, 1, 12);
         for (int m = 1; m <= 12; ++m) {
             revenue.get_monthly_summary(kYear, m);
             revenue.get_monthly_sales_stats(kYear, m);
             revenue.get_vat_register_summary(kYear, m);
         }
         revenue.get_ytd_revenue(kYear);
         revenue.get_ytd_tax_summary(kYear, 12);
     }},
    {"FA(3) sources of a month's sales",
     [](Session &s, const QString &) {
         const InvoiceListFilter f = invoice_list_filter(InvoiceCategory::SALES, QDate(kYear, kMonth, 1), QDate(kYear, kMonth, 31));
         ksef::load_invoice_sources(s, s.select<Invoice>(f.where, f.binds));
     }},
    {"VAT limit",
     [](Session &s, const QString &) {
         // Only an exempt company has a limit to watch.
         s.exec(QStringLiteral("UPDATE company_config SET is_vat_payer = 0"));
         // No amount is passed, so the service has to add up the year's sales itself, and that is
         // the statement to be checked.
         RevenueService(s).check_vat_limit_status(std::nullopt, kYear);
     }},
    {"JPK_V7M of a month",
     [](Session &s, const QString &dir) { JpkService(s).generate_jpk_v7m(kYear, kMonth, dir + QStringLiteral("/v7.xml")); }},
    {"number proposals, yearly and monthly, and numbering an invoice",
     [](Session &s, const QString &) {
         NumberingService numbering(s);
         for (const PeriodType period : {PeriodType::YEARLY, PeriodType::MONTHLY}) {
             for (const InvoiceType type : {InvoiceType::VAT, InvoiceType::KOREKTA}) {
                 NumberingSetting setting;
                 setting.invoice_category = InvoiceCategory::SALES;
                 setting.invoice_type = type;
                 setting.period_type = period;
                 setting.template_ = QStringLiteral("{nr}/{rok}");
                 for (const int d : {1, 15, 31}) numbering.find_potential_number(setting, QDate(kYear, kMonth, d));
             }
         }
         Invoice invoice;
         invoice.category = InvoiceCategory::SALES;
         invoice.type = InvoiceType::VAT;
         invoice.date_issue = QDateTime(QDate(kYear, kMonth, 20), QTime(9, 0));
         // Called once without and once with the second argument, so that statements run in just
         // one of the two cases are caught too.
         numbering.apply_numbering(invoice);
         numbering.apply_numbering(invoice, 7);
     }},
    {"JPK_FA of a month",
     [](Session &s, const QString &dir) { JpkService(s).generate_jpk_fa(kYear, kMonth, dir + QStringLiteral("/fa.xml")); }},
};

// Tests how the six characters begin, not the whole of them, as WITH is shorter: "with x as"
// becomes "WITH X" and passes. INSERT and UPDATE give false and are not checked.
bool is_read(const QString &sql) {
    const QString head = sql.trimmed().left(6).toUpper();
    return head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("WITH"));
}

// The names a statement gives the two tables: their own and their aliases.
QSet<QString> names_of_big_tables(const QString &sql) {
    // The second group takes the word after the table name as a possible alias: "FROM
    // invoice_items it WHERE" gives invoice_items and it.
    static const QRegularExpression use(QStringLiteral(R"(\b(invoices|invoice_items)\b(?:\s+(?:AS\s+)?([A-Za-z_]\w*))?)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Words that can follow a table name without being its alias. "FROM invoices WHERE" captures
    // WHERE in the second group, and this set keeps it out of the names.
    static const QSet<QString> keywords{"WHERE", "JOIN", "ON", "ORDER", "GROUP", "LEFT", "INNER", "CROSS", "USING",
                                        "SET", "LIMIT", "UNION", "AND", "OR", "AS", "WINDOW", "HAVING", "NATURAL"};
    QSet<QString> names;
    for (auto it = use.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        // Name and alias are both kept because SQLite's plan calls a table by its alias where the
        // query gives one: "SCAN it" has to be recognised as invoice_items.
        names << m.captured(1);
        if (!m.captured(2).isEmpty() && !keywords.contains(m.captured(2).toUpper())) names << m.captured(2);
    }
    return names;
}

// A plan line that reads every row of one of the two tables: a scan (of the
// table or of an index), or an index search on the category and type alone
// (most of the table, whatever the period). A range (of days, say), one
// numbering year or position, or one invoice, parent or contractor bounds a search.
QString whole_table_step(const QString &detail, const QSet<QString> &names) {
    static const QRegularExpression scan(QStringLiteral(R"(^SCAN (\w+))"));
    static const QRegularExpression search(QStringLiteral(R"(^SEARCH (\w+) USING .*\((.*)\)$)"));
    // "category=? AND type=?" holds none of these columns and no < or >, so the step is reported;
    // with date_issue>? added, the last branch matches and the step passes. The \b keeps id= from
    // matching inside a longer column name.
    static const QRegularExpression selective(
        QStringLiteral(R"(\b(rowid|id|parent_id|contractor_id|invoice_id|number|ksef_number|sequence_year|sequence_number)=|[<>])"));
    if (const auto m = scan.match(detail); m.hasMatch() && names.contains(m.captured(1))) return detail;
    if (const auto m = search.match(detail); m.hasMatch() && names.contains(m.captured(1)) &&
                                             !selective.match(m.captured(2)).hasMatch()) {
        return detail;
    }
    return {};
}

QStringList plan_of(Session &s, const Statement &st) {
    // EXPLAIN QUERY PLAN makes SQLite plan the statement without running it, so the data stays as
    // it was. The text to judge is the detail column, at index 3.
    QSqlQuery q = s.query(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.binds);
    QStringList lines;
    while (q.next()) lines << q.value(3).toString();
    return lines;
}

}  // namespace

TEST(QueryPlans, EveryListAndSummaryFindsItsInvoicesThroughAnIndex) {
    auto dir = fresh_database();
    {
        Session s = get_db();
        CompanyConfig company = sample_company();
        company.tax_office_code = QStringLiteral("0202");
        insert_fixture_set(s, company);  // every kind of invoice, corrections and payment parts, in March 2026
        s.exec(QStringLiteral("UPDATE invoices SET is_cash_accounting = 1 WHERE id = (SELECT MIN(id) FROM invoices)"));
        s.exec(QStringLiteral("INSERT INTO invoices (number, category, type, date_issue, date_sale, total_net, total_gross) "
                              "VALUES ('FZ/1', 'PURCHASE', 'VAT', '2026-03-10 00:00:00.000000', "
                              "'2026-03-10 00:00:00.000000', 100, 123)"));
        // The readers open Sessions of their own below, so the data has to be committed first.
        s.commit();
    }
    QTemporaryDir out;
    for (const Reader &reader : kReaders) {
        std::vector<Statement> seen;
        set_statement_observer([&seen](const QString &sql, const QVariantList &binds) { seen.push_back({sql, binds}); });
        {
            Session s = get_db();
            try {
                reader.run(s, out.path());
            } catch (const std::exception &) {
                // A refusal (say, a file the schema rejects) still ran its queries.
            }
        }
        // Must come before the plans are asked for: plan_of runs statements too, and with the
        // observer still set they would be appended to seen while the loop walks it, which can
        // invalidate its iterators. It also drops the reference to seen before that vector goes
        // away.
        set_statement_observer({});
        int read_invoices = 0;
        Session s = get_db();
        for (const Statement &st : seen) {
            if (!is_read(st.sql)) continue;
            const QSet<QString> names = names_of_big_tables(st.sql);
            if (names.isEmpty()) continue;
            // Counted so that a reader that threw before its first query on the two tables cannot
            // pass with nothing checked.
            ++read_invoices;
            for (const QString &detail : plan_of(s, st)) {
                const QString step = whole_table_step(detail, names);
                EXPECT_TRUE(step.isEmpty()) << reader.name << ": " << step.toStdString() << "\n  in " << st.sql.toStdString();
            }
        }
        // The check saw the reader's statements.
        EXPECT_GT(read_invoices, 0) << reader.name;
    }
}

// Tries the checker itself on statements whose answer is known, so that a pattern that no longer
// fits SQLite's plan text fails here instead of letting the test above pass unnoticed.
TEST(QueryPlans, TheCheckSeesAWholeTableRead) {
    auto dir = fresh_database();
    Session s = get_db();
    const struct { const char *sql; bool whole; } cases[] = {
        {"SELECT * FROM invoices WHERE notes = ?", true},
        {"SELECT COUNT(*) FROM invoice_items it WHERE it.product_name = ?", true},
        {"SELECT id FROM invoices i WHERE i.category = ?", true},  // a category is most of the table
        {"SELECT SUM(quantity) FROM invoice_items", true},        // even through a covering index
        // Number texts matched by their ends read every document of the category.
        {"SELECT number FROM invoices WHERE category = ? AND substr(number, 1, ?) = ? AND substr(number, -?) = ?", true},
        {"SELECT * FROM invoices WHERE category = ? AND date_issue >= ? AND date_issue < ?", false},
        {"SELECT * FROM invoice_items WHERE invoice_id IN (SELECT id FROM invoices WHERE parent_id = ?)", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromLatin1(c.sql);
        // One bind for each placeholder; the substr case needs five. The value x has no weight,
        // since the statement is planned and not run.
        const int marks = int(sql.count(QLatin1Char('?')));
        QVariantList binds;
        for (int i = 0; i < marks; ++i) binds << QStringLiteral("x");
        bool whole = false;
        // One whole-table step is enough to set the flag. The subquery case reads both tables, and
        // both reads must be bounded for it to stay false.
        for (const QString &detail : plan_of(s, {sql, binds})) whole |= !whole_table_step(detail, names_of_big_tables(sql)).isEmpty();
        EXPECT_EQ(whole, c.whole) << c.sql;
    }
}
