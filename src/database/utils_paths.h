#pragma once
#include <QString>

namespace tarvalo {

// The user data directory: $XDG_CONFIG_HOME/<app>, else %APPDATA%/<app> on
// Windows, else ~/.config/<app> on Linux, else the working directory. Created
// with its parents; a failure to create it is left to later file operations.
QString get_user_data_dir(const QString &app_name = QStringLiteral("Tarvalo"));

// Full path of a file in the user data directory.
QString get_file_path(const QString &filename);

// The database file: the user data directory's copy, unless only the working
// directory holds one.
QString get_app_data_path(const QString &filename = QStringLiteral("tarvalo.db"));

}  // namespace tarvalo
