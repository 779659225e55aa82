/*
 * Chooses the per-user folder from the environment and the platform, creates it, and builds file
 * paths inside it. Asking for a path therefore already touches the disk.
 */
#include "database/utils_paths.h"

#include "logic/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace tarvalo {

QString get_user_data_dir(const QString &app_name) {
    QString dir;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString appdata = qEnvironmentVariable("APPDATA");
#if defined(Q_OS_WIN)
    // Plain constants instead of #if around the branches keep the choice below a single chain that
    // compiles on every platform.
    const bool windows = true;
#else
    const bool windows = false;
#endif
#if defined(Q_OS_LINUX)
    const bool linux_os = true;
#else
    const bool linux_os = false;
#endif
    // XDG_CONFIG_HOME is tested first, so it wins on Windows too when set.
    if (!xdg.isEmpty()) dir = QDir(xdg).filePath(app_name);
    else if (windows && !appdata.isEmpty()) dir = QDir(appdata).filePath(app_name);
    else if (linux_os) dir = QDir(QDir::homePath()).filePath(QStringLiteral(".config/") + app_name);
    else dir = QDir::currentPath();
    QDir().mkpath(dir);
    // The company's data and secrets live here: the program's own folder is the owner's only.
    if (dir != QDir::currentPath()) make_private_dir(dir);
    return dir;
}

QString get_file_path(const QString &filename) {
    return QDir(get_user_data_dir()).filePath(filename);
}

QString get_app_data_path(const QString &filename) {
    const QString user_file = get_file_path(filename);
    const QString cwd_file = QDir::current().filePath(filename);
    // With copies in both places, or in neither, the user folder's path is returned, so a new file
    // starts there.
    if (QFileInfo::exists(cwd_file) && !QFileInfo::exists(user_file)) return QFileInfo(cwd_file).absoluteFilePath();
    return user_file;
}

}  // namespace tarvalo
