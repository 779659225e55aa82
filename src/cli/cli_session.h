#pragma once
// The database session of a command that works on an existing company file.
#include "database/models.h"
#include "database/session.h"
#include "logic/output_file.h"

namespace tarvalo::cli {

// Opens the configured file, refusing a missing one (it is made by "init")
// instead of leaving an empty file behind.
Session open_existing_database();

// The company's configuration; CommandError "Brak konfiguracji firmy!" without one.
CompanyConfig required_company(Session &session);
// Writes a command's output file atomically; refuses the database itself.
void write_cli_output(const QString &path, const QByteArray &bytes, OutputFile::Sync sync = OutputFile::Sync::Now);

}  // namespace tarvalo::cli
