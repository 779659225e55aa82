/*
 * Measures how long the desktop program takes from process start until it quits after showing its
 * window, beside a bare Qt window run under the same environment. Each run gets a data folder
 * through XDG_CONFIG_HOME, holding a copy of the workload's database. Two cases are timed:
 * repeated starts on one warmed-up folder, and first starts on a folder rebuilt for each run.
 * Medians are printed, and the bare window's peak memory is returned to the caller.
 */
#include "start_up.h"

#include "figure.h"
#include "process_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

namespace bench {

namespace {
// Resolved from the running executable's folder, so the working directory does not matter.
QString built(const QString &relative) { return QDir(QCoreApplication::applicationDirPath()).filePath(relative); }

// A data folder as the program finds it: $XDG_CONFIG_HOME/Tarvalo/tarvalo.db.
QMap<QString, QString> data_folder(const QString &config_home, const QString &db, bool clear_snapshots) {
    // The folder has to exist first, as QFile::copy creates no directories.
    QDir().mkpath(config_home + QStringLiteral("/Tarvalo"));
    const QString path = config_home + QStringLiteral("/Tarvalo/tarvalo.db");
    copy_database(db, path);
    if (clear_snapshots) {
        // As a file of the version before the snapshots: the start fills them.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-clear"));
        c.setDatabaseName(path);
        c.open();
        QSqlQuery(c).exec(QStringLiteral("UPDATE invoices SET seller_snapshot = NULL, buyer_snapshot = NULL"));
        QSqlQuery(c).exec(QStringLiteral("PRAGMA user_version = 1"));
        c.close();
        // removeDatabase needs every handle to the connection gone; assigning an empty
        // QSqlDatabase drops the last one. The name is then free for the next run, which adds it
        // again.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench-clear"));
    }
    return {{QStringLiteral("XDG_CONFIG_HOME"), config_home}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
}

// A non-zero exit ends the whole benchmark, so a failed start never enters a median.
double timed_start(const QString &program, const QMap<QString, QString> &env, long *rss_kib = nullptr) {
    const ProcessRun run = run_process(program, {QStringLiteral("--quit-when-shown")}, env, Output::Discard);
    if (run.exit_code != 0) {
        std::fprintf(stderr, "%s ended with %d\n", qPrintable(program), run.exit_code);
        std::exit(1);
    }
    // Keeps the largest peak over repeated calls; the caller's variable starts at 0 and is passed
    // in each time.
    if (rss_kib) *rss_kib = std::max(*rss_kib, run.max_rss_kib);
    return run.wall_ms;
}
}  // namespace

StartUpResult start_up_figures(const Workload &w, const QString &dir, int runs) {
    const QString tarvalo = built(QStringLiteral("../tarvalo"));
    const QString bare = built(QStringLiteral("bench_bare_window"));
    StartUpResult result;
    const QMap<QString, QString> env = data_folder(dir + QStringLiteral("/start"), w.db, false);
    // One start of each first: the file's upgrade and the system's caches are not the figure.
    timed_start(tarvalo, env);
    timed_start(bare, env);
    std::vector<double> starts, floors;
    long rss = 0;
    // The program and the bare window take turns, so a slow spell of the machine falls on both
    // series.
    for (int r = 0; r < runs; ++r) {
        starts.push_back(timed_start(tarvalo, env, &rss));
        floors.push_back(timed_start(bare, env, &result.bare_window_kib));
    }
    print({QStringLiteral("cold start to the login page"), QStringLiteral("ms"), median(starts), median(floors),
           QStringLiteral("bare Qt window, own process"), false, {300, kNone, 3}, runs});
    // Turns KiB into decimal megabytes: 100000 KiB * 1024 / 1e6 = 102.4 MB.
    print({QStringLiteral("  its peak memory (ru_maxrss)"), QStringLiteral("MB"), rss * 1024 / 1e6,
           result.bare_window_kib * 1024 / 1e6, QStringLiteral("bare Qt window, peak"), false, {}, runs});

    // A file whose snapshots were never filled: every run the first start on a fresh copy.
    std::vector<double> first_starts, first_floors;
    // The folder is rebuilt in each round because a start may change the file. The copying happens
    // outside timed_start, so it is not in the figure.
    for (int r = 0; r < runs; ++r) {
        const QMap<QString, QString> fresh = data_folder(dir + QStringLiteral("/first"), w.db, true);
        first_starts.push_back(timed_start(tarvalo, fresh));
        first_floors.push_back(timed_start(bare, fresh));
    }
    print({QStringLiteral("first start, no snapshots filled"), QStringLiteral("ms"), median(first_starts),
           median(first_floors), QStringLiteral("bare Qt window, own process"), false, {kNone, kNone, 3}, runs});
    return result;
}

}  // namespace bench
