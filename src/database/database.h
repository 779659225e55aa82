#pragma once
// The database file of the program: where it is, how it is opened and upgraded.
#include "database/session.h"

#include <QStringList>
#include <map>

namespace tarvalo {

// Version of the stored schema, kept in the file's user_version. A file written
// by a newer program is refused instead of being changed.
// 2: seller and buyer snapshots back-filled (once, by the upgrade from 1).
// 3: payments as dated rows (an older program would pay around them).
// 4: amounts in whole grosze, line net values and gross prices, rate kinds.
constexpr int kSchemaVersion = 4;

// Uses `path` instead of the default file for the rest of the run (the CLI's
// --db, tests). Must be called before the first session.
void configure_database_path(const QString &path);
// The file in use: the configured one, or get_app_data_path().
QString database_path();

// Checks that the file can be used: a missing or empty file is fine; anything
// that is not an SQLite database, or a newer schema, throws a Polish error.
void verify_database_file(const QString &path);

// Throws a Polish DatabaseError when the file cannot be written (read-only file,
// folder or disk).
void verify_database_writable();

// The program's own schema, for judging a file before it replaces the database.
struct ProgramSchema {
    std::map<QString, QStringList> tables;  // each table with its columns
    std::map<QString, QString> indexes;     // each index with its CREATE INDEX statement
    QStringList former_indexes;             // indexes of earlier versions an older file may still have
};
const ProgramSchema &program_schema();

void init_db();
Session get_db();

// The upgrade's one-off steps that rewrite rows (the snapshot back-fill) run
// with the rest, or are left for run_data_steps() (DeferredUpgrade) by a
// program whose window should not wait for them.
enum class DataSteps { Now, Later };
void check_and_migrate_db(DataSteps data = DataSteps::Now);
// True while the file still needs them.
bool data_steps_pending();
// Runs them in `s`'s transaction and records them as done (the caller commits);
// false when the file needs none.
bool run_data_steps(Session &s);
// Fills the missing seller and buyer snapshots of older invoices from the
// company and contractor rows, in `s`'s transaction; returns how many invoices
// it changed.
int migrate_snapshots(Session &s);

}  // namespace tarvalo
