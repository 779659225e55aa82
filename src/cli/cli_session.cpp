/*
 * Gives commands a session on a database file that must already exist, and turns a missing file, a
 * missing company or a failed output write into CommandError, which run_command_line prints and
 * answers with exit code 1.
 */
#include "cli/cli_session.h"

#include "cli/command.h"
#include "database/database.h"
#include "logic/output_file.h"

#include <QFileInfo>

namespace tarvalo::cli {

Session open_existing_database() {
    const QString path = database_path();
    if (!QFileInfo::exists(path)) {
        throw CommandError(QStringLiteral("Brak pliku bazy danych %1. Utwórz go poleceniem: tarvalo-cli init").arg(path));
    }
    verify_database_file(path);
    return get_db();
}

CompanyConfig required_company(Session &session) {
    std::optional<CompanyConfig> company = session.first<CompanyConfig>();
    // Past this check the optional holds a row, so it can be dereferenced.
    if (!company) throw CommandError(QStringLiteral("Brak konfiguracji firmy!"));
    return *company;
}

void write_cli_output(const QString &path, const QByteArray &bytes, OutputFile::Sync sync) {
    try {
        write_output_file(path, bytes, sync);
    } catch (const OutputFileError &e) {
        throw CommandError(e.message());
    }
}

}  // namespace tarvalo::cli
