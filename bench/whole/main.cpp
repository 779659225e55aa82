// tarvalo-bench: every figure of the whole program on a demo company file of
// 100,000 invoices, each the median of several runs beside its floor measured
// in the same run, with the ratio and PASS/MISS against its target.
//
//   tarvalo-bench [--db FILE] [--invoices N] [--seed S] [--runs R] [--import N]
//
// The demo file is made once by `tarvalo-cli demo-data` (default: bench-data/
// beside the build's programs) and never changed; every figure works on a copy.
#include "commands.h"
#include "documents.h"
#include "figure.h"
#include "import.h"
#include "process_run.h"
#include "screens.h"
#include "start_up.h"
#include "workload.h"

#include "database/database.h"
#include "logic/qt_translation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>
#include <thread>

namespace {

struct Options {
    QString db;
    int invoices = 100000;
    int seed = 1;
    int runs = 5;
    int import = 1000;
    QStringList only;  // figure groups to run; empty: all
    bool screens_child = false, memory_child = false;
    bool wants(const char *group) const { return only.isEmpty() || only.contains(QLatin1String(group)); }
    long bare_kib = 0;
};

Options parse(const QStringList &args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString v = args.value(i + 1);
        if (a == QLatin1String("--db")) o.db = QFileInfo(v).absoluteFilePath(), ++i;
        else if (a == QLatin1String("--invoices")) o.invoices = v.toInt(), ++i;
        else if (a == QLatin1String("--seed")) o.seed = v.toInt(), ++i;
        else if (a == QLatin1String("--runs")) o.runs = std::max(1, v.toInt()), ++i;
        else if (a == QLatin1String("--import")) o.import = v.toInt(), ++i;
        else if (a == QLatin1String("--only")) o.only = v.split(QLatin1Char(',')), ++i;
        else if (a == QLatin1String("--screens-child")) o.screens_child = true;
        else if (a == QLatin1String("--memory-child")) o.memory_child = true;
        else if (a == QLatin1String("--bare-kib")) o.bare_kib = v.toLong(), ++i;
        else {
            std::fprintf(stderr, "usage: tarvalo-bench [--db FILE] [--invoices N] [--seed S] [--runs R] [--import N]\n"
                                 "       [--only start,screens,memory,commands,fa3,jpk,pdf,import]\n");
            std::exit(2);
        }
    }
    return o;
}

QString cpu_model() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("model name")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QSysInfo::currentCpuArchitecture();
}

// A child of this program; its lines are relayed, and its verdicts counted.
void run_child(const QStringList &args, const QString &config_home, int *misses) {
    QDir().mkpath(config_home);
    const bench::ProcessRun run = bench::run_process(QCoreApplication::applicationFilePath(), args,
                                                     {{QStringLiteral("XDG_CONFIG_HOME"), config_home}}, bench::Output::Capture);
    std::fwrite(run.output.constData(), 1, size_t(run.output.size()), bench::output());
    std::fflush(bench::output());
    for (const QByteArray &line : run.output.split('\n'))
        if (line.trimmed().endsWith("MISS")) ++*misses;
    if (run.exit_code != 0) {
        std::fprintf(stderr, "a child run failed (exit %d)\n", run.exit_code);
        ++*misses;
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Every window is drawn offscreen, the bare one and the program's alike.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarvalo::install_qt_translation(app);
    QApplication::setOrganizationName(QStringLiteral("Tarvalo"));
    QApplication::setApplicationName(QStringLiteral("Tarvalo"));
    Options o = parse(app.arguments());

    // The figures keep standard output; the program's own notices there are dropped.
    bench::set_output(fdopen(dup(STDOUT_FILENO), "w"));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    if (o.screens_child || o.memory_child) return bench::run_screens({o.db, o.runs, o.memory_child, o.bare_kib});

    const QString bin = QCoreApplication::applicationDirPath();
    if (o.db.isEmpty())
        o.db = QDir(bin).absoluteFilePath(QStringLiteral("../bench-data/demo-%1-seed%2.db").arg(o.invoices).arg(o.seed));
    if (!bench::ensure_demo_database(QDir(bin).absoluteFilePath(QStringLiteral("../tarvalo-cli")), o.db, o.invoices, o.seed))
        return 1;

    QTemporaryDir sandbox;
    const QString dir = sandbox.path();
    // Keys, settings and the KSeF transaction log of the runs stay in the sandbox.
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    QDir().mkpath(dir + QStringLiteral("/config"));
    QDir().mkpath(dir + QStringLiteral("/runtime"));
    QFile(dir + QStringLiteral("/runtime")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (dir + QStringLiteral("/runtime")).toUtf8());
    // The KSeF exchanges still go to the transaction log, not to the terminal (as in the tests).
    QLoggingCategory::setFilterRules(QStringLiteral("ksef.transactions.debug=false"));
    QDir::setCurrent(dir);

    // The figures start from the file as the program leaves it after its first
    // start on it (upgraded, snapshots filled), copied out of the cache.
    const QString prepared = dir + QStringLiteral("/prepared.db");
    bench::copy_database(o.db, prepared);
    tarvalo::configure_database_path(prepared);
    tarvalo::init_db();
    tarvalo::check_and_migrate_db();
    bench::Workload w = bench::describe_workload(prepared);
    std::fprintf(bench::output(), "Tarvalo benchmark: %s, %u logical CPUs, Qt %s, SQLite %s, offscreen platform\n",
                qPrintable(cpu_model()), std::thread::hardware_concurrency(), qVersion(), sqlite3_libversion());
    std::fprintf(bench::output(), "demo file %s: %lld invoices (%lld sales), %.0f MB; month %d-%02d (%lld sales), year %d, "
                "settlements from %s; median of %d runs\n\n",
                qPrintable(QFileInfo(o.db).fileName()), w.invoices, w.sales_invoices, w.size_bytes / 1e6, w.month_year,
                w.month, w.month_sales, w.year, qPrintable(w.settlements_from.toString(Qt::ISODate)), o.runs);
    bench::print_header();

    const bench::StartUpResult start =
        o.wants("start") || o.wants("memory") ? bench::start_up_figures(w, dir, o.wants("start") ? o.runs : 1)
                                              : bench::StartUpResult{};
    int misses = 0;
    const QString screens_db = dir + QStringLiteral("/screens.db");
    if (o.wants("screens")) {
        bench::copy_database(w.db, screens_db);
        run_child({QStringLiteral("--screens-child"), QStringLiteral("--db"), screens_db, QStringLiteral("--runs"),
                   QString::number(o.runs)},
                  dir + QStringLiteral("/screens-config"), &misses);
    }
    if (o.wants("memory")) {
        bench::copy_database(w.db, screens_db);
        run_child({QStringLiteral("--memory-child"), QStringLiteral("--db"), screens_db, QStringLiteral("--bare-kib"),
                   QString::number(start.bare_window_kib)},
                  dir + QStringLiteral("/memory-config"), &misses);
    }
    const QString docs_db = dir + QStringLiteral("/documents.db");
    bench::copy_database(w.db, docs_db);
    if (o.wants("fa3")) bench::fa3_figure(w, docs_db, o.runs);
    if (o.wants("jpk")) bench::jpk_figures(w, docs_db, dir, o.runs);
    if (o.wants("pdf")) bench::pdf_figure(w, docs_db, dir, o.runs);
    if (o.wants("commands")) {
        const QString commands_db = dir + QStringLiteral("/commands.db");
        bench::copy_database(w.db, commands_db);
        bench::command_figures(w, QDir(bin).absoluteFilePath(QStringLiteral("../tarvalo-cli")), commands_db, dir, o.runs);
    }
    if (o.wants("import") && o.import > 0) bench::import_figure(w, dir, o.runs, o.import);

    misses += bench::printed_misses();
    std::fprintf(bench::output(), "\n%s: %d target%s missed\n", misses ? "MISS" : "PASS", misses, misses == 1 ? "" : "s");
    return 0;
}
