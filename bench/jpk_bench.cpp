// Builds a company file of 100,000 invoices of which 10,000 sales (2 to 4
// items each) fall into one month, and times JPK_V7M and JPK_FA of that month
// (reading, writing and the schema check) against the sqlite3 command reading
// the same rows. Prints figures; not a test.
//
//   bench_jpk_bench [--db FILE] [--invoices N] [--month-sales K]
// An existing --db file is timed as it is.
#include "database/database.h"
#include "database/models.h"
#include "database/values.h"
#include "logic/jpk_documents.h"
#include "logic/jpk_service.h"
#include "ksef/fa3_validator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarvalo;

namespace {
constexpr int kYear = 2026;
constexpr int kMonth = 3;

void check(QSqlQuery &q) {
    // Ends the whole program at the first failed insert, so no time is ever printed for a
    // half-filled file.
    if (!q.exec()) {
        std::fprintf(stderr, "insert failed\n");
        std::exit(1);
    }
}

// Fills a new file from a fixed random seed, so the same arguments give the same rows each time.
// The order of the rng calls is part of that: adding, removing or moving one changes all the rows
// after it.
void build(int invoices, int month_sales) {
    Session s = get_db();
    CompanyConfig c;
    c.company_name = QStringLiteral("Firma Benchmark sp. z o.o.");
    c.nip = QStringLiteral("5265877635");
    c.tax_office_code = QStringLiteral("1471");
    c.address = QStringLiteral("ul. Prosta 1");
    c.city = QStringLiteral("Warszawa");
    c.postal_code = QStringLiteral("00-001");
    c.voivodeship = QStringLiteral("mazowieckie");
    c.county = QStringLiteral("Warszawa");
    s.insert(c);
    for (int k = 1; k <= 200; ++k) {
        Contractor ct;
        ct.name = QStringLiteral("Kontrahent %1").arg(k);
        // The number is padded to five digits, so k = 7 gives 5260000007. The buyer snapshot
        // further down builds the same string from the contractor's id, which relies on these 200
        // rows getting the ids 1 to 200.
        ct.nip = QStringLiteral("52600%1").arg(k, 5, 10, QLatin1Char('0'));
        s.insert(ct);
    }
    QSqlQuery inv(s.connection());
    inv.prepare(QStringLiteral("INSERT INTO invoices (id, number, category, type, contractor_id, date_issue, date_sale, "
                               "parent_id, total_net, total_gross, currency, environment, buyer_snapshot) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'PLN', 'test', ?)"));
    QSqlQuery item(s.connection());
    item.prepare(QStringLiteral("INSERT INTO invoice_items (invoice_id, \"index\", product_name, unit, quantity, net_price, "
                                "vat_rate, vat_rate_name, gross_value) VALUES (?, ?, ?, 'szt.', ?, ?, ?, ?, ?)"));
    QRandomGenerator rng(20260301);
    const double rates[] = {0.23, 0.23, 0.23, 0.08, 0.05, 0.0};
    // Runs parallel to rates: both are indexed by the same r, so an entry added to one needs its
    // partner in the other and a new bound in rng.bounded(6). With three of six entries, 23% falls
    // to about half of the items.
    const char *names[] = {"23%", "23%", "23%", "8%", "5%", "zw"};
    const QDateTime month_start(QDate(kYear, kMonth, 1), QTime(8, 0));
    const QDateTime other_start(QDate(kYear - 5, 1, 1), QTime(8, 0));
    const qint64 other_span = other_start.secsTo(month_start);
    for (int id = 1; id <= invoices; ++id) {
        // The last month_sales ids form the timed month: by default 90,001 to 100,000. The caller
        // caps month_sales at invoices.
        const bool in_month = id > invoices - month_sales;
        // Products are taken in 64 bits, as 10,000 * 2,592,000 already exceeds an int. The largest
        // offset in the month is 2,592,000 / 12 = 216,000 seconds, or 60 hours, so these sales lie
        // between 1 March 08:00 and 3 March 20:00. Without such sales this branch, and its
        // division by month_sales, is never reached.
        const QDateTime issued = in_month ? month_start.addSecs(qint64(id - (invoices - month_sales)) * 2592000 / month_sales / 12)
                                          : other_start.addSecs(other_span * id / invoices);
        // A row of the timed month is never a purchase, and a row outside it is never a
        // correction. About a quarter of the earlier rows are purchases, and about one in fifty of
        // the month's sales is a correction.
        const bool purchase = !in_month && rng.bounded(4) == 0;
        const bool correction = in_month && rng.bounded(50) == 0;
        const int contractor = 1 + int(rng.bounded(200));
        const int n_items = 2 + int(rng.bounded(3));
        double net = 0, gross = 0;
        for (int k = 0; k < n_items; ++k) {
            const int r = int(rng.bounded(6));
            const double qty = 1 + rng.bounded(5);
            const double price = 10.0 + rng.bounded(100000) / 100.0;
            const double line_gross = qty * price * (1 + rates[r]);
            net += qty * price;
            gross += line_gross;
            // Values are bound by position, so their order must follow the column list of the
            // prepared statement. After each exec the binding starts again at the first
            // placeholder, which lets one statement serve every row.
            item.addBindValue(id);
            item.addBindValue(k + 1);
            item.addBindValue(QStringLiteral("Towar %1").arg(k));
            item.addBindValue(qty);
            item.addBindValue(price);
            item.addBindValue(rates[r]);
            item.addBindValue(QString::fromLatin1(names[r]));
            item.addBindValue(line_gross);
            check(item);
        }
        // The invoice is written after its items because net and gross are only complete once the
        // item loop has ended.
        inv.addBindValue(id);
        inv.addBindValue(QStringLiteral("FV/%1").arg(id));
        inv.addBindValue(purchase ? QStringLiteral("PURCHASE") : QStringLiteral("SALES"));
        inv.addBindValue(correction ? QStringLiteral("KOREKTA") : QStringLiteral("VAT"));
        inv.addBindValue(contractor);
        inv.addBindValue(datetime_to_db(issued));
        inv.addBindValue(datetime_to_db(issued));
        // Points at any id from 1 to id - 1, so the parent of a correction is always an earlier
        // row, and it may be a purchase.
        inv.addBindValue(correction ? QVariant(qint64(1 + rng.bounded(id - 1))) : QVariant());
        inv.addBindValue(net);
        inv.addBindValue(gross);
        inv.addBindValue(QStringLiteral("{\"nip\":\"52600%1\",\"name\":\"Kontrahent %2\",\"address\":\"ul. Długa %2\","
                                        "\"city\":\"Kraków\",\"postal_code\":\"30-001\",\"country_code\":\"PL\"}")
                             .arg(contractor, 5, 10, QLatin1Char('0'))
                             .arg(contractor));
        check(inv);
    }
    s.commit();
    // ANALYZE gathers the table statistics that SQLite's query planner uses. It runs after the
    // rows are in, since on empty tables it would have nothing to measure.
    s.exec(QStringLiteral("ANALYZE"));
    s.commit();
    std::printf("built %d invoices, %d sales in %d-%02d\n", invoices, month_sales, kYear, kMonth);
}

// The sqlite3 command reading the rows the files are made of.
double sqlite3_ms(const QString &db) {
    // The month is a half-open range, here from 2026-03-01 up to but not including 2026-04-01, so
    // a time of day on the last day still counts.
    const QString from = QStringLiteral("%1-%2-01").arg(kYear).arg(kMonth, 2, 10, QLatin1Char('0'));
    const QString to = QStringLiteral("%1-%2-01").arg(kYear).arg(kMonth + 1, 2, 10, QLatin1Char('0'));
    const QString where = QStringLiteral("category = 'SALES' AND date_issue >= '%1' AND date_issue < '%2'").arg(from, to);
    const QString sql = QStringLiteral("SELECT %1 FROM invoices WHERE %2; "
                                       "SELECT * FROM invoice_items WHERE invoice_id IN (SELECT id FROM invoices WHERE %2);")
                            .arg(jpk_invoice_columns(), where);
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    // The rows are still read and formatted by sqlite3, but go to the null device, so passing them
    // to this process is not measured. Starting the command is.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
    p.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString db;
    int invoices = 100000;
    int month_sales = 10000;
    const QStringList args = app.arguments();
    // Options are read in pairs. An unknown name is skipped together with its value, a last name
    // without a value is ignored, and a value that is not a number becomes 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--db")) db = args[i + 1];
        else if (args[i] == QLatin1String("--invoices")) invoices = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--month-sales")) month_sales = args[i + 1].toInt();
    }
    QTemporaryDir tmp;
    if (db.isEmpty()) db = tmp.filePath(QStringLiteral("bench.db"));
    // Has to be asked before the database is opened, because a new file would then exist too and
    // would never be filled.
    const bool existing = QFile::exists(db);
    configure_database_path(db);
    init_db();
    check_and_migrate_db();
    if (!existing) build(invoices, std::min(month_sales, invoices));
    for (int run = 1; run <= 3; ++run) {
        Session s = get_db();
        JpkService jpk(s);
        QElapsedTimer clock;
        clock.start();
        jpk.generate_jpk_v7m(kYear, kMonth, tmp.filePath(QStringLiteral("v7.xml")));
        const double v7 = clock.nsecsElapsed() / 1e6;
        clock.start();
        jpk.generate_jpk_fa(kYear, kMonth, tmp.filePath(QStringLiteral("fa.xml")));
        const double fa = clock.nsecsElapsed() / 1e6;
        // One query on the sales serves as yardstick for both files: a month made by build holds
        // no purchases that JPK_V7M would need besides.
        const double raw = sqlite3_ms(db);
        // Where the time goes: reading the documents, and the schema check of the written file.
        clock.start();
        // The dates are written out here, so a change of kYear or kMonth has to be made in this
        // text as well. This reading is timed separately and is not subtracted from the figures of
        // the two files.
        const JpkDocumentSet set = load_jpk_documents(
            s, QStringLiteral("category = 'SALES' AND date_issue >= '2026-03-01' AND date_issue < '2026-04-01'"), {});
        const double read = clock.nsecsElapsed() / 1e6;
        // Reads back the file that generate_jpk_fa wrote earlier in this run, before the clock
        // restarts, so only the check itself is timed.
        QFile written(tmp.filePath(QStringLiteral("fa.xml")));
        written.open(QIODevice::ReadOnly);
        const QByteArray bytes = written.readAll();
        clock.start();
        ksef::validate_xml_against(bytes, ksef::kJpkFaSchema);
        const double check = clock.nsecsElapsed() / 1e6;
        std::printf("       reading %zu documents %.1f ms; schema check of JPK_FA (%lld bytes) %.1f ms\n", set.documents.size(),
                    read, static_cast<long long>(bytes.size()), check);
        std::printf("run %d: JPK_V7M %.1f ms, JPK_FA %.1f ms, sqlite3 reading the rows %.1f ms (ratios %.2f, %.2f)\n", run,
                    v7, fa, raw, v7 / raw, fa / raw);
    }
    return 0;
}
