#pragma once
// The demo company file the figures are measured on (made once by
// `tarvalo-cli demo-data` into a cache path) and the periods each figure reads.
#include <QDate>
#include <QString>

namespace bench {

struct Workload {
    QString db;                 // the cached file; figures work on copies
    long long invoices = 0;
    long long sales_invoices = 0;
    int month_year = 0, month = 0;  // the busiest month of sales
    long long month_sales = 0;
    int year = 0;               // the year with the most invoices (declarations)
    QDate settlements_from;     // a year back from the newest invoice
    qint64 size_bytes = 0;
};

// Makes `path` with `tarvalo-cli demo-data` unless it exists; false on failure.
bool ensure_demo_database(const QString &cli, const QString &path, int invoices, int seed);

Workload describe_workload(const QString &db);

// A copy of `db` at `path` (replacing one), so that what a figure writes stays out of the cache.
void copy_database(const QString &db, const QString &path);

// The first day of the month and the first day after it, as "yyyy-MM-dd".
QString month_start(int year, int month);
QString month_end(int year, int month);

}  // namespace bench
