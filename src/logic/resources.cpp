/*
 * Finds the resource folder anew on each call and resolves a relative path against it.
 */
#include "logic/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tarvalo {

namespace {
QString resource_dir() {
    const QString env = qEnvironmentVariable("TARVALO_RESOURCE_DIR");
    if (!env.isEmpty()) return env;
    // applicationDirPath needs an application object; without one the search goes straight to the
    // working directory.
    if (QCoreApplication::instance()) {
        const QDir app(QCoreApplication::applicationDirPath());
        for (const QString &candidate : {app.filePath(QStringLiteral("resources")),
                                         app.filePath(QStringLiteral("../resources")),
                                         app.filePath(QStringLiteral("../share/tarvalo/resources"))}) {
            // The first existing folder wins, so the order of the candidates is their priority.
            if (QFileInfo(candidate).isDir()) return QDir(candidate).absolutePath();
        }
    }
    return QDir::currentPath();
}
}  // namespace

QString resource_path(const QString &relative_path) {
    // A path that is already absolute comes back unchanged.
    return QDir(resource_dir()).absoluteFilePath(relative_path);
}

}  // namespace tarvalo
