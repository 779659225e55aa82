// tarvalo-cli init: creates or upgrades the database file.
#include "cli/command.h"
#include "database/database.h"

namespace tarvalo::cli {
namespace {
int run_init(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(0, 0);
    init_db();
    check_and_migrate_db();
    ctx.out << "Baza danych gotowa: " << database_path() << "\n";
    return 0;
}
const Registrar reg({QStringLiteral("init"), QStringLiteral("init  — tworzy lub aktualizuje bazę danych"), run_init});
}  // namespace
}  // namespace tarvalo::cli
