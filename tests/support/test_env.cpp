/*
 * Gives a test its own data directory, database and clock, and runs external programs for it.
 * fresh_database ties the first part together: it makes a TempDataDir and points the database
 * layer at a path inside it. The external helpers all go through run_program, which collects
 * output and exit code in a ProcessResult.
 */
#include "support/test_env.h"

#include "database/database.h"
#include "logic/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace tarvalo::test {

TempDataDir::TempDataDir() {
    // Changes the environment of the whole process, so child programs inherit it, and the
    // TempDataDir made last decides the value.
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
}

QString TempDataDir::db_path() const { return QDir(dir_.path()).filePath(QStringLiteral("Tarvalo/tarvalo.db")); }

QString TempDataDir::file(const QString &name) const { return QDir(dir_.path()).filePath(name); }

std::unique_ptr<TempDataDir> fresh_database() {
    auto d = std::make_unique<TempDataDir>();
    // SQLite creates a missing database file but not its directory. The path must also be
    // configured before init_db() and the migration use it.
    QDir().mkpath(QFileInfo(d->db_path()).path());
    configure_database_path(d->db_path());
    init_db();
    check_and_migrate_db();
    return d;
}

QString built_program(const QString &name) {
    for (const QString &candidate : {QStringLiteral(TARVALO_BINARY_DIR "/") + name,
                                     QStringLiteral(TARVALO_BINARY_DIR "/tests/") + name}) {
        if (QFileInfo(candidate).isExecutable()) return candidate;
    }
    // Falls back to the bare name, which QProcess looks up on PATH; if that fails too, run_program
    // reports it.
    return name;
}

ProcessResult run_program(const QString &program, const QStringList &args, const QByteArray &stdin_data,
                          const QStringList &extra_env, int timeout_ms) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : extra_env) {
        const int eq = kv.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "A=b=c" sets A to "b=c". Entries without '=' or without a
        // name are skipped.
        if (eq > 0) env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000)) {
        r.err = ("cannot start " + program).toUtf8();
        return r;
    }
    if (!stdin_data.isEmpty()) p.write(stdin_data);
    // Needed even without input: a program that reads standard input to its end would otherwise
    // wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        // A killed program does not count as a normal exit, so its exit code becomes -1; what it
        // printed before that is still returned.
        p.kill();
        p.waitForFinished();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

ProcessResult run_cli(const QString &db_path, const QStringList &args, const QStringList &extra_env) {
    QStringList all{QStringLiteral("--db"), db_path};
    all << args;
    return run_program(built_program(QStringLiteral("tarvalo-cli")), all, {}, extra_env);
}

QString schema_path(const QString &relative) {
    return QStringLiteral(TARVALO_SOURCE_DIR "/resources/schemas/") + relative;
}

// Returns an empty string for a valid file. With --nonet nothing is fetched, so remote schema
// references have to resolve through the bundled catalog.
QString xmllint_validate(const QString &xml_file, const QString &schema_relative) {
    ProcessResult r = run_program(
        QStringLiteral("xmllint"),
        {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"), schema_path(schema_relative), xml_file},
        {}, {QStringLiteral("XML_CATALOG_FILES=") + schema_path(QStringLiteral("catalog.xml"))});
    if (r.exit_code == 0) return {};
    return QStringLiteral("xmllint exit %1: %2%3").arg(r.exit_code).arg(r.err_text(), r.out_text());
}

// A fixed path, so that another python3 earlier on PATH, such as one of a virtual environment, is
// not picked up.
QString system_python() { return QStringLiteral("/usr/bin/python3"); }

// A date from the environment wins over the fixed test day. An unreadable one aborts the run
// instead of quietly falling back; an empty variable counts as unset.
void pin_test_clock() {
    if (!qEnvironmentVariableIsEmpty("TARVALO_NOW") || !qEnvironmentVariableIsEmpty("TARVALO_TODAY")) {
        if (!clock::pin_from_environment()) qFatal("TARVALO_NOW/TARVALO_TODAY is not a date");
        return;
    }
    clock::pin_day(QDate(kTestYear, kTestMonth, kTestDayOfMonth));
}

}  // namespace tarvalo::test
