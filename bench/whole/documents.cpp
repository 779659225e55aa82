/*
 * Times the making of FA(3) documents, of the two monthly JPK files and of invoice PDFs, each
 * beside a plain tool doing comparable work on the same data. Every figure first points the
 * database layer at the given file, which must already hold the workload's month, then collects
 * one value per run and hands the medians to print. The invoices are picked by the month set in
 * the Workload. Output files keep fixed names in dir, so each run overwrites the one before. A
 * document that does not parse, or an error from the sqlite3 command, ends the program.
 */
#include "documents.h"

#include "figure.h"

#include "database/database.h"
#include "database/session.h"
#include "ksef/invoice_sources.h"
#include "ksef/xml_generator.h"
#include "logic/jpk_documents.h"
#include "logic/jpk_service.h"
#include "logic/xml_safety.h"
#include "presentation/invoice_page.h"
#include "presentation/page_renderer.h"

#include <QElapsedTimer>
#include <algorithm>
#include <iterator>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QTextDocument>
#include <cstdio>
#include <libxml/parser.h>

using namespace tarvalo;

namespace bench {

namespace {
// The two placeholders take the start and the end of the month in that order, as month_binds
// supplies them. The end is exclusive.
QString month_where() {
    return QStringLiteral("category = 'SALES' AND date_issue >= ? AND date_issue < ?");
}

QVariantList month_binds(const Workload &w) { return {month_start(w.month_year, w.month), month_end(w.month_year, w.month)}; }
}  // namespace

void fa3_figure(const Workload &w, const QString &db, int runs) {
    configure_database_path(db);
    ensure_safe_xml_loading();
    std::vector<double> rates, parse_rates;
    // failed adds up over all runs, while documents keeps the count of the last one.
    size_t documents = 0, failed = 0;
    for (int r = 0; r < runs; ++r) {
        std::vector<QByteArray> docs;
        QElapsedTimer clock;
        clock.start();
        {
            // The block closes the session before made_s is read, so opening the database, reading
            // and closing all count towards the time per document.
            Session s = get_db();
            const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
            // As the fa3 command reads them: the invoices, then their rows set-based, 500 at a time.
            std::vector<Invoice> all = s.select<Invoice>(month_where(), month_binds(w), QStringLiteral("id"));
            for (size_t from = 0; from < all.size(); from += 500) {
                // The invoices are moved out of `all`, which keeps its size but must not be read
                // again. With 1,200 invoices the batches are 0 to 499, 500 to 999 and 1,000 to
                // 1,199.
                std::vector<Invoice> batch(std::make_move_iterator(all.begin() + long(from)),
                                           std::make_move_iterator(all.begin() + long(std::min(all.size(), from + 500))));
                for (const ksef::InvoiceSources &src : ksef::load_invoice_sources(s, std::move(batch))) {
                    // The try sits inside the loop, so one invoice without a document does not
                    // cost the rest of its batch.
                    try {
                        docs.push_back(ksef::KsefXmlGenerator::generate_invoice_bytes(src, company));
                    } catch (const std::exception &) {
                        ++failed;  // an invoice without a buyer or dates gets no document
                    }
                }
            }
        }
        const double made_s = clock.nsecsElapsed() / 1e9;
        clock.restart();
        for (const QByteArray &d : docs) {
            xmlDocPtr doc = xmlReadMemory(d.constData(), int(d.size()), "fa3.xml", nullptr, XML_PARSE_NONET);
            if (!doc) {
                std::fprintf(stderr, "a generated FA(3) document does not parse\n");
                std::exit(1);
            }
            xmlFreeDoc(doc);
        }
        const double parse_s = clock.nsecsElapsed() / 1e9;
        documents = docs.size();
        // Both values are documents per second, so a larger one is faster, unlike the milliseconds
        // of the other figures. Failed invoices took time but are not counted as documents.
        rates.push_back(docs.size() / made_s);
        parse_rates.push_back(docs.size() / parse_s);
    }
    // Each run meets the same invoices, so the sum is divided by the runs: 4 failures in each of 3
    // runs give 12 / 3 = 4.
    if (failed) std::fprintf(stderr, "FA(3): %zu invoices of the month had no document\n", failed / size_t(runs));
    print({QStringLiteral("FA(3) from stored invoices (%1 of a month)").arg(documents), QStringLiteral("doc/s"),
           median(rates), median(parse_rates), QStringLiteral("libxml2 parsing the same documents"), true,
           {kNone, 5000, 2}, runs});
}

void jpk_figures(const Workload &w, const QString &db, const QString &dir, int runs) {
    configure_database_path(db);
    // The dates are put into the text itself because the sqlite3 command receives finished SQL and
    // has no values bound to it.
    const QString days = QStringLiteral("date_issue >= '%1' AND date_issue < '%2'")
                             .arg(month_start(w.month_year, w.month), month_end(w.month_year, w.month));
    // What the files are made of: the month's invoices and their items (JPK_FA: the sales;
    // JPK_V7M: the purchases too).
    const auto rows_sql = [&](const QString &where) {
        // Both arguments go in with one arg call, which fills %2 in both places and does not
        // search the inserted text for further markers.
        return QStringLiteral("SELECT %1 FROM invoices WHERE %2; SELECT * FROM invoice_items WHERE "
                              "invoice_id IN (SELECT id FROM invoices WHERE %2);")
            .arg(jpk_invoice_columns(), where);
    };
    const QString sales_sql = rows_sql(QStringLiteral("category = 'SALES' AND ") + days);
    const QString all_sql = rows_sql(days);
    const auto sqlite3_ms = [&](const QString &sql) {
        QProcess sqlite3;
        sqlite3.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        // The clock is already running, so the start of the process belongs to the floor.
        // -readonly keeps the command from changing the file that later runs read.
        sqlite3.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-readonly"), db, sql});
        sqlite3.waitForFinished(-1);
        if (sqlite3.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite3.readAllStandardError().constData());
            std::exit(1);
        }
        return clock.nsecsElapsed() / 1e6;
    };
    std::vector<double> v7, fa, v7_floors, fa_floors;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        {
            Session s = get_db();
            JpkService jpk(s);
            // The clock starts after the session is open, so opening it is not part of either JPK
            // time. The block then closes it before sqlite3 reads the file.
            clock.start();
            jpk.generate_jpk_v7m(w.month_year, w.month, dir + QStringLiteral("/jpk_v7m.xml"));
            v7.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            jpk.generate_jpk_fa(w.month_year, w.month, dir + QStringLiteral("/jpk_fa.xml"));
            fa.push_back(clock.nsecsElapsed() / 1e6);
        }
        // Each file is held against its own rows: JPK_V7M against sales and purchases, JPK_FA
        // against the sales alone.
        v7_floors.push_back(sqlite3_ms(all_sql));
        fa_floors.push_back(sqlite3_ms(sales_sql));
    }
    print({QStringLiteral("JPK_V7M of a month (%1 sales)").arg(w.month_sales), QStringLiteral("ms"), median(v7),
           median(v7_floors), QStringLiteral("sqlite3 reading the month's rows"), false, {1000, kNone, 3}, runs});
    print({QStringLiteral("JPK_FA of a month (%1 sales)").arg(w.month_sales), QStringLiteral("ms"), median(fa),
           median(fa_floors), QStringLiteral("sqlite3 reading the sales rows"), false, {1000, kNone, 3}, runs});
}

void pdf_figure(const Workload &w, const QString &db, const QString &dir, int runs) {
    configure_database_path(db);
    std::vector<qint64> ids;
    {
        Session s = get_db();
        // Invoices of the month with the most lines, each printed for the first time.
        QSqlQuery q = s.exec(QStringLiteral("SELECT i.id FROM invoices i JOIN invoice_items it ON it.invoice_id = i.id "
                                            "WHERE i.%1 GROUP BY i.id ORDER BY COUNT(*) DESC, i.id LIMIT ?")
                                 .arg(month_where().replace(QStringLiteral(" AND "), QStringLiteral(" AND i."))),
                             month_binds(w) << runs);
        while (q.next()) ids.push_back(q.value(0).toLongLong());
    }
    // Without sales in the month there is nothing to print, and the figure is left out.
    if (ids.empty()) return;
    std::vector<double> values, floors;
    for (qint64 id : ids) {
        QElapsedTimer clock;
        clock.start();
        presentation::InvoicePage page;
        {
            Session s = get_db();
            const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
            // Both optionals are dereferenced unchecked, so the file needs a company row and the
            // invoice must load.
            std::optional<presentation::InvoicePageData> data = presentation::load_page_data(s, id, *company);
            page = presentation::render_invoice_page(s, *data);
            s.commit();
        }
        // The session is already closed here, so page, declared outside the block, has to carry
        // everything the PDF needs.
        presentation::write_pdf(page, dir + QStringLiteral("/invoice.pdf"));
        values.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        QTextDocument doc;
        // The floor starts from the finished HTML and leaves out reading the data and building the
        // page, so it has to come after the measured part.
        doc.setHtml(page.html);
        QPdfWriter writer(dir + QStringLiteral("/plain.pdf"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        doc.print(&writer);
        floors.push_back(clock.nsecsElapsed() / 1e6);
    }
    // The count reported is the number of invoices printed, which is below runs when the month has
    // fewer sales.
    print({QStringLiteral("PDF of one invoice"), QStringLiteral("ms"), median(values), median(floors),
           QStringLiteral("Qt printing the same HTML to PDF"), false, {300, kNone, kNone}, int(ids.size())});
}

}  // namespace bench
