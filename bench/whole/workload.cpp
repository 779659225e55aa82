/*
 * Prepares the database the figures are measured on and works out which periods they should read.
 * The file is generated by the command-line program only when it is absent, so later runs reuse
 * it. The description is then queried from the data itself: row counts, the busiest sales month,
 * the year with most invoices and the last twelve months. Figures that write get their own copy
 * through copy_database.
 */
#include "workload.h"

#include "process_run.h"
#include "sqlite_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

namespace bench {

QString month_start(int year, int month) { return QDate(year, month, 1).toString(Qt::ISODate); }
// An exclusive bound; addMonths carries over the year, so (2025, 12) gives "2026-01-01".
QString month_end(int year, int month) { return QDate(year, month, 1).addMonths(1).toString(Qt::ISODate); }

bool ensure_demo_database(const QString &cli, const QString &path, int invoices, int seed) {
    if (QFile::exists(path)) return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Built under another name and renamed at the end, so an interrupted run leaves nothing at the
    // final path that the exists check above would take for a finished file.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    std::fprintf(stderr, "making the demo database %s (%d invoices, seed %d)...\n", qPrintable(path), invoices, seed);
    const ProcessRun made = run_process(cli, {QStringLiteral("--db"), partial, QStringLiteral("demo-data"),
                                              QStringLiteral("--invoices"), QString::number(invoices),
                                              QStringLiteral("--seed"), QString::number(seed)});
    if (made.exit_code != 0) {
        std::fprintf(stderr, "tarvalo-cli demo-data failed (exit %d)\n", made.exit_code);
        QFile::remove(partial);
        return false;
    }
    std::fprintf(stderr, "made in %.1f s\n", made.wall_ms / 1000);
    return QFile::rename(partial, path);
}

Workload describe_workload(const QString &db) {
    Workload w;
    w.db = db;
    w.size_bytes = QFileInfo(db).size();
    w.invoices = scalar_text(db, {QStringLiteral("SELECT COUNT(*) FROM invoices"), {}}).toLongLong();
    w.sales_invoices =
        scalar_text(db, {QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'SALES'"), {}}).toLongLong();
    // The month comes back as "2026-03". With equal counts, m DESC picks the later month, so the
    // choice is the same on each run.
    const QString month = scalar_text(
        db, {QStringLiteral("SELECT substr(date_issue, 1, 7) AS m FROM invoices WHERE category = 'SALES' "
                            "GROUP BY m ORDER BY COUNT(*) DESC, m DESC LIMIT 1"),
             {}});
    // Without sales invoices the query yields no row and the text is empty, not seven characters
    // long.
    if (month.size() != 7) throw std::runtime_error("the database holds no sales invoice");
    w.month_year = month.left(4).toInt();
    w.month = month.mid(5, 2).toInt();
    // Dates are compared as text from the first day up to, but not including, the next month's
    // first day. An issue date on the last day that also carries a time still counts.
    w.month_sales = scalar_text(db, {QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'SALES' "
                                                    "AND date_issue >= ? AND date_issue < ?"),
                                     {month_start(w.month_year, w.month), month_end(w.month_year, w.month)}})
                        .toLongLong();
    w.year = scalar_text(db, {QStringLiteral("SELECT substr(date_issue, 1, 4) AS y FROM invoices "
                                             "GROUP BY y ORDER BY COUNT(*) DESC, y DESC LIMIT 1"),
                              {}})
                 .toInt();
    const QDate newest = QDate::fromString(
        scalar_text(db, {QStringLiteral("SELECT substr(MAX(date_issue), 1, 10) FROM invoices"), {}}), Qt::ISODate);
    // The extra day makes the period one year with both ends included: newest 2026-03-31 gives
    // 2025-04-01.
    w.settlements_from = newest.addYears(-1).addDays(1);
    return w;
}

void copy_database(const QString &db, const QString &path) {
    QFile::remove(path);
    // A journal left from an earlier file at this path could be taken by SQLite for the new copy's
    // and rolled back into it.
    QFile::remove(path + QStringLiteral("-journal"));
    if (!QFile::copy(db, path)) throw std::runtime_error("cannot copy the database to " + path.toStdString());
    // QFile::copy carries the source's permissions over, so a read-only source would give a copy
    // that cannot be written.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace bench
