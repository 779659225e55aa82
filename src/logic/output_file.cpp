#include "logic/output_file.h"

#include "database/database.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace tarvalo {
namespace {
// The same file under any spelling: the canonical path when the file exists,
// else the cleaned absolute path (a missing file can still be the database
// that has not been created yet).
QString identity(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!dir.isEmpty()) return QDir(dir).filePath(info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}
}  // namespace

bool is_database_file(const QString &path) {
    const QString db = database_path();
    const QString target = identity(path);
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (target == identity(db + suffix)) return true;
    }
#if defined(Q_OS_UNIX)
    // A hard link is another name for the same device and inode.
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(path).constData(), &sa) == 0 && ::stat(QFile::encodeName(db).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    return false;
}

void write_output_file(const QString &path, const QByteArray &bytes) {
    if (path.trimmed().isEmpty()) throw OutputFileError(QStringLiteral("Nie podano ścieżki pliku wyjściowego."));
    if (is_database_file(path)) {
        throw OutputFileError(QStringLiteral("Odmowa zapisu: plik %1 to baza danych programu. Wybierz inną ścieżkę.")
                                  .arg(path));
    }
    if (QFileInfo(path).isDir()) {
        throw OutputFileError(QStringLiteral("Nie można zapisać pliku %1: to jest folder.").arg(path));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw OutputFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw OutputFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
    }
}

}  // namespace tarvalo
