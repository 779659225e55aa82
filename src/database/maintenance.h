#pragma once
// The database file as a whole: consistent backups of a file that is in use,
// restoring a checked backup in its place, and emptying it. Failures throw
// DatabaseError with a Polish message; nothing is changed by a failed action.
#include "database/session.h"

#include <QDateTime>
#include <QString>

namespace tarvalo {

// "tarvalo_backup_20260303_140509.db": the proposed name of a backup made at `when`.
QString backup_file_name(const QDateTime &when);

// Writes a consistent copy of the database `source` to `target` through SQLite's
// online backup, so writers working meanwhile never leave a half-written state
// in it. The copy is made owner-only beside `target` (logic/output_file.h) and
// then put in its place; it takes the source file's modification time.
// `target` may not be the database itself or another of the program's files.
void backup_database(const QString &source, const QString &target);

// Keeps a consistent copy of `database` beside it as
// "<name>_<label>_<yyyyMMdd_HHmmss>.db" (with "_2", "_3"... when that name is
// taken: an earlier copy is never replaced). Returns its path.
QString keep_database_copy(const QString &database, const QString &label);

// Checks that `path` can replace the program's database: an SQLite file with
// the program's invoices and company_config tables, of a schema version this
// program reads, that passes PRAGMA integrity_check.
void check_backup_file(const QString &path);

// Puts the backup `backup` in place of the database `database`: checks it,
// keeps a copy of the current database beside it, then copies the backup into
// the database (SQLite's backup, so connections opened later see it whole).
// Returns the path of the kept copy (empty when there was no database).
QString restore_database(const QString &backup, const QString &database);

// Keeps a copy of the database beside it first, as a restore does
// ("<name>_przed_resetem_<time>.db"), then drops every table of the data model
// and creates them again, empty (with the default rates of a new file). Returns
// the path of the kept copy (empty when there was no database). When the copy
// cannot be made nothing is emptied.
QString reset_database();

}  // namespace tarvalo
