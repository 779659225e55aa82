#pragma once
// Shared test helpers: a private data directory per test, the database in it,
// running programs of the build, and the bundled schemas.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tarvalo::test {

// Points XDG_CONFIG_HOME (and so the user data directory) at a fresh temporary
// directory and the database at a file in it. Restores nothing: each test
// process uses one per test through the fixture below.
class TempDataDir {
public:
    TempDataDir();
    QString path() const { return dir_.path(); }
    QString db_path() const;
    QString file(const QString &name) const;

private:
    QTemporaryDir dir_;
};

// A database created by init_db + check_and_migrate_db in a private directory.
std::unique_ptr<TempDataDir> fresh_database();

struct ProcessResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
    QString out_text() const { return QString::fromUtf8(out); }
    QString err_text() const { return QString::fromUtf8(err); }
};

// Path of a program built in this tree (tarvalo-cli, ksef-sim, ...).
QString built_program(const QString &name);
// Runs a program to its end (at most `timeout_ms`), with optional standard input.
ProcessResult run_program(const QString &program, const QStringList &args, const QByteArray &stdin_data = {},
                          const QStringList &extra_env = {}, int timeout_ms = 120000);
// tarvalo-cli --db <db> args...
ProcessResult run_cli(const QString &db_path, const QStringList &args, const QStringList &extra_env = {});

// The official schemas bundled with the program's resources.
QString schema_path(const QString &relative);  // e.g. "fa3/schemat_FA(3)_v1-0E.xsd"
// Validates a file with the independent xmllint; returns "" when valid, else its output.
QString xmllint_validate(const QString &xml_file, const QString &schema_relative);

// The day every test runs on unless it sets its own (clock::PinnedClock):
// TARVALO_NOW/TARVALO_TODAY when given, else the test day at noon in Warsaw.
// Programs the tests start inherit it through TARVALO_NOW.
inline constexpr int kTestYear = 2026, kTestMonth = 12, kTestDayOfMonth = 18;
void pin_test_clock();

// Debian's python with the cryptography package.
QString system_python();

}  // namespace tarvalo::test
