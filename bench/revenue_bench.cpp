// Builds a company file of 100,000 invoices (3 to 10 items each) and times the
// twelve months of the four revenue figures, as the declarations screen asks
// for them. Prints figures; not a test.
//
//   bench_revenue_bench [--db FILE] [--invoices N] [--years K]
// Invoices are spread evenly over K years ending with the timed year (default
// 10: a large company file). --years 1 puts every invoice into the timed year,
// about 39,000 sales items a month: SQLite groups by sorting, so a month then
// costs roughly ten times more. An existing --db file is timed as it is.
#include "database/database.h"
#include "database/models.h"
#include "logic/revenue_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarvalo;

namespace {
constexpr int kYear = 2025;

void check(QSqlQuery &q) {
    if (!q.exec()) {
        std::fprintf(stderr, "insert failed\n");
        std::exit(1);
    }
}

void build(int invoices, int years) {
    Session s = get_db();
    s.exec(QStringLiteral("DELETE FROM invoice_items"));  // begins the transaction
    QSqlQuery inv(s.connection());
    inv.prepare(QStringLiteral("INSERT INTO invoices (id, number, category, type, date_issue, parent_id, total_net, "
                               "total_gross) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery item(s.connection());
    item.prepare(QStringLiteral("INSERT INTO invoice_items (invoice_id, quantity, net_price, vat_rate, lump_sum_rate, "
                                "gross_value) VALUES (?, ?, ?, ?, ?, ?)"));
    QRandomGenerator rng(20250101);
    const double vat_rates[] = {0.23, 0.23, 0.23, 0.08, 0.05, 0.0};
    const double lump_rates[] = {0.03, 0.055, 0.085, 0.12, 0.15};
    const QDateTime start(QDate(kYear - years + 1, 1, 1), QTime(8, 0));
    const qint64 span_secs = start.secsTo(QDateTime(QDate(kYear + 1, 1, 1), QTime(0, 0)));
    long long item_count = 0;
    for (int id = 1; id <= invoices; ++id) {
        // Chronological: ids grow with the issue date, as typed in real life.
        const QDateTime issued = start.addSecs(span_secs * (id - 1) / invoices);
        const int roll = int(rng.bounded(100));
        QString category = QStringLiteral("SALES");
        QString type = rng.bounded(2) ? QStringLiteral("VAT") : QStringLiteral("RYCZALT");
        QVariant parent;
        if (roll >= 70 && roll < 75) {
            type = QStringLiteral("KOREKTA");
        } else if (roll >= 75 && roll < 95) {
            category = QStringLiteral("PURCHASE");
            type = QStringLiteral("VAT");
        } else if (roll >= 95 && roll < 98) {
            category = QStringLiteral("PURCHASE");
            type = QStringLiteral("KOREKTA");
        } else if (roll >= 98) {
            type = roll == 98 ? QStringLiteral("INNE") : QStringLiteral("PODATEK");
        }
        // A correction points at an earlier invoice (of any kind; the figures do not look).
        if (type == QLatin1String("KOREKTA") && id > 1) parent = qint64(1 + rng.bounded(id - 1));
        // Most items of an invoice share its rates; some carry others.
        const double main_vat = vat_rates[rng.bounded(6)];
        const double main_lump = lump_rates[rng.bounded(5)];
        const int n_items = 3 + int(rng.bounded(8));
        double net = 0, gross = 0;
        for (int k = 0; k < n_items; ++k) {
            const double qty = 1 + rng.bounded(5);
            const double price = 10.0 + rng.bounded(100000) / 100.0;
            const bool other = rng.bounded(100) < 15;
            const double vat = other ? vat_rates[rng.bounded(6)] : main_vat;
            const double line_net = qty * price;
            const double line_gross = line_net * (1 + vat);
            net += line_net;
            gross += line_gross;
            item.addBindValue(id);
            item.addBindValue(qty);
            item.addBindValue(price);
            item.addBindValue(vat);
            item.addBindValue(type == QLatin1String("RYCZALT") ? QVariant(other ? lump_rates[rng.bounded(5)] : main_lump)
                                                               : QVariant());
            item.addBindValue(line_gross);
            check(item);
            ++item_count;
        }
        inv.addBindValue(id);
        inv.addBindValue(QStringLiteral("B/%1").arg(id));
        inv.addBindValue(category);
        inv.addBindValue(type);
        inv.addBindValue(datetime_to_db(issued));
        inv.addBindValue(parent);
        inv.addBindValue(net);
        inv.addBindValue(gross);
        check(inv);
    }
    s.commit();
    s.exec(QStringLiteral("ANALYZE"));
    s.commit();
    std::printf("built %d invoices, %lld items over %d year(s)\n", invoices, item_count, years);
}

struct Times {
    qint64 monthly = 0, ytd = 0, stats = 0, vat = 0;
    qint64 total() const { return monthly + ytd + stats + vat; }
};

Times time_year(double &checksum) {
    Session s = get_db();
    RevenueService revenue(s);
    Times t;
    QElapsedTimer clock;
    for (int month = 1; month <= 12; ++month) {
        clock.start();
        checksum += revenue.get_monthly_summary(kYear, month).total_revenue;
        t.monthly += clock.nsecsElapsed();
        clock.start();
        checksum += revenue.get_ytd_tax_summary(kYear, month).total_tax_exact;
        t.ytd += clock.nsecsElapsed();
        clock.start();
        checksum += revenue.get_monthly_sales_stats(kYear, month).vat;
        t.stats += clock.nsecsElapsed();
        clock.start();
        checksum += revenue.get_vat_register_summary(kYear, month).balance.vat_due;
        t.vat += clock.nsecsElapsed();
    }
    return t;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString db;
    int invoices = 100000;
    int years = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--db")) db = args[i + 1];
        else if (args[i] == QLatin1String("--invoices")) invoices = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--years")) years = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir tmp;
    if (db.isEmpty()) db = tmp.filePath(QStringLiteral("bench.db"));
    const bool existing = QFile::exists(db);
    configure_database_path(db);
    init_db();
    check_and_migrate_db();
    if (!existing) {
        QElapsedTimer build_clock;
        build_clock.start();
        build(invoices, years);
        std::printf("build: %.1f s\n", build_clock.elapsed() / 1000.0);
    }
    double checksum = 0;
    for (int run = 1; run <= 3; ++run) {
        const Times t = time_year(checksum);
        auto ms = [](qint64 ns) { return ns / 1e6; };
        std::printf("run %d: year %d, 12 months x 4 figures: %.1f ms (monthly %.1f, ytd %.1f, sales stats %.1f, "
                    "vat register %.1f)\n",
                    run, kYear, ms(t.total()), ms(t.monthly), ms(t.ytd), ms(t.stats), ms(t.vat));
    }
    std::printf("checksum %.2f\n", checksum);
    return 0;
}
