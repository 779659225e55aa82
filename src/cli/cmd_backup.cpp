// tarvalo-cli backup -o FILE / restore FILE: the database maintenance of the
// configuration screen, for scheduled backups and scripted restores.
#include "cli/command.h"
#include "database/database.h"
#include "database/maintenance.h"

namespace tarvalo::cli {
namespace {
// Copies the configured database, which "--db" may have changed before the command ran, to the
// path given with -o. Errors are not caught here; run_command_line turns them into a message and
// exit code.
int run_backup(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("-o")});
    args.expect_positional(0, 0);
    const QString target = args.required(QStringLiteral("-o"));
    backup_database(database_path(), target);
    ctx.out << "Kopia zapasowa bazy " << database_path() << " zapisana w " << target << "\n";
    return 0;
}

int run_restore(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(1, 1);
    const QString backup = args.positional_at(0, QStringLiteral("FILE"));
    // The returned path tells where the previous database was kept; it is empty when there is none
    // to report.
    const QString kept = restore_database(backup, database_path());
    ctx.out << "Baza " << database_path() << " przywrócona z " << backup << "\n";
    if (!kept.isEmpty()) ctx.out << "Poprzednia baza zachowana w " << kept << "\n";
    return 0;
}

// Constructed during static initialisation, which makes the command known by name before it is
// looked up. The functions sit in an unnamed namespace, so these objects are the way to reach them
// from outside.
const Registrar backup_reg({QStringLiteral("backup"),
                            QStringLiteral("backup -o PLIK  — spójna kopia zapasowa bazy danych"), run_backup});
const Registrar restore_reg({QStringLiteral("restore"),
                             QStringLiteral("restore PLIK  — przywraca sprawdzoną kopię (poprzednia baza zostaje obok)"),
                             run_restore});
}  // namespace
}  // namespace tarvalo::cli
