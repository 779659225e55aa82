// FA(3) generation speed: the documents of 10,000 stored invoices of 10 lines,
// against the time libxml2 needs to parse the same documents back; from rows
// already in memory, from stored invoices one by one, and from stored
// invoices read in batches as the fa3 command reads them.
#include "database/database.h"
#include "database/relations.h"
#include "ksef/xml_generator.h"
#include "logic/xml_safety.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libxml/parser.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

namespace {
constexpr int kInvoices = 10000;
constexpr int kLines = 10;
constexpr int kBatch = 500;
// An odd count makes the middle of the sorted times a true median: with 3 runs it is index 1.
constexpr int kRuns = 3;

// Runs a program to its end; false when it fails.
bool run(const QString &program, const QStringList &args) {
    QProcess p;
    // The child's error text goes straight to this program's stderr, while its output is collected
    // and dropped, so it does not mix with the printed figures.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    // -1 waits without a time limit. Qt's default gives up after 30 seconds, and a longer export
    // would then be killed when p is destroyed.
    p.waitForFinished(-1);
    p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Median wall time of `runs` runs of a program, in milliseconds.
double median_run_ms(const QString &program, const QStringList &args, int runs = 21) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        // The clock starts before the process does, so loading the program is part of the figure.
        // A failed run is reported on stderr, but its time still enters the median.
        QElapsedTimer t;
        t.start();
        if (!run(program, args)) std::fprintf(stderr, "%s failed\n", qPrintable(program));
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall time of a few runs, in seconds.
double median_seconds(const std::function<void()> &work) {
    // The work is called kRuns times, so a closure that adds up results has to reset them at its
    // start, as the batch measurement in main does with batch_bytes.
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill_database() {
    Session s = get_db();
    const CompanyConfig company = test::insert_company(s);
    const Contractor buyer = test::insert_contractor(s, test::domestic_contractor());
    const double rates[] = {0.23, 0.08, 0.05, 0.0, 0.23};
    for (int n = 0; n < kInvoices; ++n) {
        const test::InvoiceKind kind = n % 3 == 0 ? test::InvoiceKind::Cash
                                     : n % 3 == 1 ? test::InvoiceKind::Transfer
                                                  : test::InvoiceKind::Mixed;
        test::InvoiceDraft d = test::invoice_draft(kind, company, buyer, QStringLiteral("FV/%1/2026").arg(n + 1));
        d.items.clear();
        for (int l = 0; l < kLines; ++l)
            d.items.push_back(test::make_item(QStringLiteral("Towar %1-%2").arg(n).arg(l), 1 + l, 9.99 + l, rates[l % 5]));
        test::insert_invoice(s, d);
    }
    // The rows must be committed here, because the command line programs started later in main
    // open the same file from processes of their own.
    s.commit();
}

// Every invoice with its items, parts and contractor, read in four queries.
std::vector<InvoiceSources> load_all(Session &s) {
    // The rows are joined in memory through hashes keyed on id, so the number of queries does not
    // grow with the number of invoices.
    QHash<qint64, Contractor> contractors;
    for (auto &c : s.select<Contractor>()) contractors.insert(c.id, c);
    QHash<qint64, std::vector<InvoiceItem>> items;
    // Dereferencing invoice_id requires every stored item to belong to an invoice; the payment
    // parts below rely on the same.
    for (auto &i : s.select<InvoiceItem>()) items[*i.invoice_id].push_back(i);
    QHash<qint64, std::vector<InvoicePaymentBreakdown>> parts;
    for (auto &p : s.select<InvoicePaymentBreakdown>()) parts[*p.invoice_id].push_back(p);
    std::vector<InvoiceSources> out;
    for (auto &inv : s.select<Invoice>()) {
        InvoiceSources src;
        // value() gives an empty list for an invoice without rows, and unlike operator[] it adds
        // no key to the hash.
        src.items = items.value(inv.id);
        src.payment_breakdowns = parts.value(inv.id);
        if (inv.contractor_id) src.contractor = contractors.value(*inv.contractor_id);
        // The move comes last because inv.id and inv.contractor_id are still read above it.
        src.invoice = std::move(inv);
        out.push_back(std::move(src));
    }
    return out;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The path has to be set before init_db and the first get_db, so that they work on the file in
    // the temporary directory.
    configure_database_path(QDir(dir.path()).filePath(QStringLiteral("bench.db")));
    init_db();
    check_and_migrate_db();

    QElapsedTimer t;
    t.start();
    fill_database();
    std::printf("filled %d invoices x %d lines in %.2f s\n", kInvoices, kLines, t.elapsed() / 1000.0);

    Session s = get_db();
    const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
    t.restart();
    const std::vector<InvoiceSources> all = load_all(s);
    std::printf("loaded in %.2f s\n", t.elapsed() / 1000.0);

    std::vector<QByteArray> docs;
    // Reserving before the clock restarts keeps the growth of the vector out of the generation
    // time.
    docs.reserve(all.size());
    t.restart();
    // This figure comes from a single pass whose documents are kept, as the parse below needs
    // them; the other in-process speeds are medians of kRuns passes.
    for (const auto &src : all) docs.push_back(KsefXmlGenerator::generate_invoice_bytes(src, company));
    const double gen_s = t.nsecsElapsed() / 1e9;

    ensure_safe_xml_loading();
    size_t bytes = 0;
    for (const auto &d : docs) bytes += size_t(d.size());
    bool parsed = true;
    const double parse_s = median_seconds([&] {
        for (const auto &d : docs) {
            xmlDocPtr doc = xmlReadMemory(d.constData(), int(d.size()), "fa3.xml", nullptr, XML_PARSE_NONET);
            // A failure only sets the flag, which no later run clears, and xmlFreeDoc accepts
            // null. The program then stops below, since the parse time would be no yardstick.
            if (!doc) parsed = false;
            xmlFreeDoc(doc);
        }
    });
    if (!parsed) {
        std::fprintf(stderr, "a generated document does not parse\n");
        return 1;
    }

    // The invoice's rows read per document, as a screen does for one invoice.
    constexpr int kSingles = 2000;
    // Takes the first kSingles invoices of `all` without a bounds check, so kInvoices must not be
    // smaller than kSingles.
    const double single_s = median_seconds([&] {
        for (int i = 0; i < kSingles; ++i) KsefXmlGenerator::generate_invoice_xml(s, all[size_t(i)].invoice, company);
    });

    // Every stored invoice, kBatch at a time: the invoices, then their rows set-based.
    std::vector<qint64> ids;
    for (const auto &src : all) ids.push_back(src.invoice.id);
    size_t batch_bytes = 0;
    const double batch_s = median_seconds([&] {
        batch_bytes = 0;
        for (size_t from = 0; from < ids.size(); from += kBatch) {
            // The end is clipped to the list, so the last batch may be short but never empty. With
            // 10,000 ids and kBatch 500 there are 20 batches, the last covering positions 9,500 to
            // 9,999.
            const std::vector<qint64> part(ids.begin() + long(from), ids.begin() + long(std::min(ids.size(), from + kBatch)));
            std::vector<Invoice> invoices = s.select<Invoice>(QStringLiteral("id ") + kIdsIn, {id_list(part)});
            for (const InvoiceSources &src : load_invoice_sources(s, std::move(invoices)))
                batch_bytes += size_t(KsefXmlGenerator::generate_invoice_bytes(src, company).size());
        }
    });
    // Only the total sizes are compared, as a cheap sign that both ways of reading give the
    // generator the same rows. A difference is reported but does not stop the run.
    if (batch_bytes != bytes) std::fprintf(stderr, "batch documents differ in size from the others\n");

    const double n = double(docs.size());
    std::printf("generate from rows in memory: %d documents in %.3f s = %.0f docs/s (%.1f KiB average)\n",
                int(docs.size()), gen_s, n / gen_s, bytes / 1024.0 / n);
    std::printf("parse back (libxml2): %.3f s = %.0f docs/s\n", parse_s, n / parse_s);
    std::printf("ratio generate/parse, rows in memory: %.2f\n", gen_s / parse_s);
    // The two passes cover different numbers of documents, 2,000 against 10,000, so each time is
    // divided by its own count before the ratio is taken.
    std::printf("from stored invoices one by one: %.0f docs/s, ratio to parse %.2f\n", kSingles / single_s,
                (single_s / kSingles) / (parse_s / n));
    std::printf("from stored invoices in batches of %d: %.0f docs/s, ratio to parse %.2f (target >= 5000, <= 2)\n",
                kBatch, n / batch_s, batch_s / parse_s);

    // The command line: process start of a local command (the full program
    // links Qt Network and Qt Gui too), one document, and every document.
    const QString built = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".."));
    const QString cli = QDir(built).filePath(QStringLiteral("tarvalo-cli"));
    const QString full = QDir(built).filePath(QStringLiteral("tarvalo-cli-full"));
    const QString db = database_path();
    const QString one = QDir(dir.path()).filePath(QStringLiteral("one.xml"));
    const QStringList words{QStringLiteral("words"), QStringLiteral("12,50")};
    std::printf("tarvalo-cli words: %.1f ms; the same in tarvalo-cli-full: %.1f ms\n", median_run_ms(cli, words),
                median_run_ms(full, words));
    const QStringList fa3{QStringLiteral("--db"), db, QStringLiteral("fa3"), QStringLiteral("--invoice"),
                          QString::number(ids.front()), QStringLiteral("-o"), one};
    // Measured in a statement of its own because it writes one.xml, which xmllint reads. C++
    // leaves the order of function arguments open, so inside the printf xmllint could run before
    // the file exists.
    const double fa3_ms = median_run_ms(cli, fa3);
    std::printf("tarvalo-cli fa3 of one invoice: %.1f ms; xmllint --noout on it: %.1f ms\n", fa3_ms,
                median_run_ms(QStringLiteral("xmllint"), {QStringLiteral("--noout"), one}));
    QElapsedTimer t_all;
    t_all.start();
    const bool all_ok = run(cli, {QStringLiteral("--db"), db, QStringLiteral("fa3"), QStringLiteral("--all"),
                                  QStringLiteral("--from"), QStringLiteral("2000-01-01"), QStringLiteral("--to"),
                                  QStringLiteral("2100-12-31"), QStringLiteral("-o"),
                                  QDir(dir.path()).filePath(QStringLiteral("all"))});
    std::printf("tarvalo-cli fa3 --all (%d files written): %.0f docs/s%s\n", int(ids.size()),
                ids.size() / (t_all.nsecsElapsed() / 1e9), all_ok ? "" : " (FAILED)");
    return 0;
}
