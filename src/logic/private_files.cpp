/*
 * Creates files with owner-only access and takes group and other rights away from existing files
 * and folders. make_private_file creates the file when needed and then passes it to
 * tighten_private_file, so new and existing files end in the same check. Paths whose rights are
 * already narrow are left untouched.
 */
#include "logic/private_files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <QFileInfo>
#include <QLoggingCategory>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcPrivateFiles, "files")

namespace tarvalo {
namespace {
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A single bit from this mask is enough to have a file or folder tightened.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}  // namespace

void tighten_private_file(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return;
    const QFileDevice::Permissions p = QFile::permissions(path);
    if ((p & kOthers) == 0) return;
    // Drops the rights of others and makes sure the owner can read and write, keeping an owner's
    // execute bit: 0644 becomes 0600, 0755 becomes 0700.
    if (QFile::setPermissions(path, (p & ~kOthers) | kOwnerFile)) {
        qCWarning(lcPrivateFiles).noquote()
            << QStringLiteral("Plik %1 był dostępny dla innych użytkowników; ograniczono dostęp do właściciela.").arg(path);
    } else {
        qCWarning(lcPrivateFiles).noquote()
            << QStringLiteral("Nie można ograniczyć dostępu do pliku %1 do właściciela.").arg(path);
    }
}

QString make_private_file(const QString &path) {
    if (!QFileInfo::exists(path)) {
#if defined(Q_OS_UNIX)
        // Created owner-only from the start, never readable for a moment.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL fails with EEXIST when something created the path after the check above. That is
        // no error here: the existing file is tightened below.
        if (fd < 0 && errno != EEXIST) return QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
#else
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return f.errorString();
        f.close();
        f.setPermissions(kOwnerFile);
#endif
    }
    tighten_private_file(path);
    return {};
}

void make_private_dir(const QString &path) {
    const QFileInfo info(path);
    if (!info.isDir()) return;
    const QFileDevice::Permissions p = QFile::permissions(path);
    if ((p & kOthers) == 0) return;
    // A folder also needs the execute bit, without which its owner could not enter it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace tarvalo
