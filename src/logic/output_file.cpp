#include "logic/output_file.h"

#include "database/database.h"
#include "logic/security.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvalo {
namespace {
// The path a write would land on: symbolic links followed (also a dangling
// one, which may point at a journal that does not exist yet), the folder
// canonical, so every spelling of one file gives one text.
// The first half: the links followed, the folder still as spelled.
QString followed(const QString &path) {
    QString p = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(p);
        if (!info.isSymLink()) break;
        p = info.symLinkTarget();
    }
    return p;
}

// The second half: the folder of a followed path made canonical.
QString with_canonical_folder(const QString &followed_path) {
    const QFileInfo info(followed_path);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (dir.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
    return QDir(dir).filePath(info.fileName());
}

QString resolved(const QString &path) { return with_canonical_folder(followed(path)); }

const QStringList &database_suffixes() {
    static const QStringList s{QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return s;
}

QStringList database_files() {
    const QString db = database_path();
    // SQLite names its journals after the file a linked name leads to.
    const QString linked = resolved(db);
    QStringList out;
    for (const QString &suffix : database_suffixes()) {
        out << db + suffix;
        if (linked != db) out << linked + suffix;
    }
    return out;
}

// A path as same_file compares it: its links followed (the folder made
// canonical only when asked, as only a path of the same name can be the same
// path), and its device and inode when it exists.
struct FileIdentity {
    QString followed_path;
    QString name;
    mutable QString resolved_path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    const QString &resolved() const {
        if (resolved_path.isEmpty()) resolved_path = with_canonical_folder(followed_path);
        return resolved_path;
    }
};

FileIdentity identity_of(const QString &path) {
    FileIdentity id;
    id.followed_path = followed(path);
    id.name = QFileInfo(id.followed_path).fileName();
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
#endif
    return id;
}

bool same_identity(const FileIdentity &a, const FileIdentity &b) {
    if (a.name == b.name && a.resolved() == b.resolved()) return true;
    // A hard link is another name for the same device and inode.
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// `path` looked at once for all of `files` (a batch checks thousands of paths).
bool is_any_of(const QString &path, const QStringList &files) {
    const FileIdentity target = identity_of(path);
    for (const QString &f : files) {
        if (same_identity(target, identity_of(f))) return true;
    }
    return false;
}

QString system_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

#if defined(Q_OS_UNIX)
void sync_folder(const QString &path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
#endif
}  // namespace

QStringList protected_program_files() {
    QStringList out = database_files();
    out << SecurityManager::key_file_path();
    for (const char *scope : {"Tarvalo", "Settlements", "Settings"}) {
        out << QSettings(QStringLiteral("Tarvalo"), QString::fromLatin1(scope)).fileName();
    }
    out << QDir::current().absoluteFilePath(QStringLiteral("ksef_transactions.log"));
    return out;
}

bool same_file(const QString &a, const QString &b) { return same_identity(identity_of(a), identity_of(b)); }

bool is_database_file(const QString &path) { return is_any_of(path, database_files()); }

QString output_refusal(const QString &path) {
    if (path.trimmed().isEmpty()) return QStringLiteral("Nie podano ścieżki pliku wyjściowego.");
    if (is_database_file(path)) {
        return QStringLiteral("Odmowa zapisu: plik %1 to baza danych programu. Wybierz inną ścieżkę.").arg(path);
    }
    if (is_any_of(path, protected_program_files())) {
        return QStringLiteral("Odmowa zapisu: plik %1 to plik ustawień lub klucza programu. Wybierz inną ścieżkę.").arg(path);
    }
    if (QFileInfo(resolved(path)).isDir()) return QStringLiteral("Nie można zapisać pliku %1: to jest folder.").arg(path);
    return {};
}

namespace {
// The program's own file (the key) may replace itself, never the database;
// a new database only the database file itself.
void refuse(const QString &path, OutputFile::Kind kind) {
    QString refusal;
    switch (kind) {
    case OutputFile::Kind::ForUser: refusal = output_refusal(path); break;
    case OutputFile::Kind::ProgramOwn:
        if (is_database_file(path)) refusal = QStringLiteral("Odmowa zapisu: plik %1 to baza danych programu.").arg(path);
        break;
    case OutputFile::Kind::NewDatabase:
        if (!same_file(path, database_path()))
            refusal = QStringLiteral("Odmowa zapisu: plik %1 nie jest bazą danych w użyciu.").arg(path);
        break;
    }
    if (!refusal.isEmpty()) throw OutputFileError(refusal);
}
}  // namespace

QString folder_refusal(const QString &path) {
    if (path.trimmed().isEmpty()) return QStringLiteral("Nie podano katalogu wyjściowego.");
    if (is_database_file(path)) return QStringLiteral("Odmowa zapisu: %1 to baza danych programu. Wybierz inny katalog.").arg(path);
    if (is_any_of(path, protected_program_files())) {
        return QStringLiteral("Odmowa zapisu: %1 to plik ustawień lub klucza programu. Wybierz inny katalog.").arg(path);
    }
    return {};
}

OutputFile::OutputFile(const QString &path, Kind kind) : target_(resolved(path)), kind_(kind) {
    refuse(path, kind);
    const QFileInfo info(target_);
    if (!QFileInfo(info.absolutePath()).isDir()) {
        throw OutputFileError(
            QStringLiteral("Nie można zapisać pliku %1: folder %2 nie istnieje.").arg(path, QDir::toNativeSeparators(info.absolutePath())));
    }
    // Created owner-only by QTemporaryFile, in the target's folder so the
    // rename stays on one file system.
    temp_ = std::make_unique<QTemporaryFile>(target_ + QStringLiteral(".tmp-XXXXXX"));
    if (!temp_->open()) {
        throw OutputFileError(QStringLiteral("Nie można zapisać pliku %1: nie da się utworzyć pliku w folderze %2 "
                                             "(brak uprawnień do zapisu lub miejsca na dysku). Wybierz inny folder.")
                                  .arg(path, QDir::toNativeSeparators(info.absolutePath())));
    }
#if defined(Q_OS_UNIX)
    ::fchmod(temp_->handle(), S_IRUSR | S_IWUSR);
#endif
}

OutputFile::~OutputFile() = default;

QIODevice &OutputFile::device() { return *temp_; }

QString OutputFile::temporary_path() const { return temp_->fileName(); }

bool OutputFile::commit(Existing existing, Sync sync) { return commit_as(target_, existing, sync); }

bool OutputFile::commit_as(const QString &path, Existing existing, Sync sync) {
    if (committed_) throw OutputFileError(QStringLiteral("Plik %1 został już zapisany.").arg(path));
    const QString target = resolved(path);
    const QString failed = QStringLiteral("Nie można zapisać pliku %1: %2");
    if (!temp_->flush() || temp_->error() != QFileDevice::NoError) throw OutputFileError(failed.arg(path, temp_->errorString()));
#if defined(Q_OS_UNIX)
    if (sync == Sync::Now && ::fsync(temp_->handle()) != 0) throw OutputFileError(failed.arg(path, system_error()));
#endif
    // Checked again at the last moment: the folder may have changed meanwhile.
    refuse(path, kind_);
    const QByteArray from = QFile::encodeName(temp_->fileName());
    const QByteArray to = QFile::encodeName(target);
    if (existing == Existing::Keep) {
#if defined(Q_OS_UNIX)
        // link() never replaces: a name taken meanwhile by another process stays its own.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST) return false;
            throw OutputFileError(failed.arg(path, system_error()));
        }
        ::unlink(from.constData());
#else
        if (QFileInfo::exists(target)) return false;
        if (std::rename(from.constData(), to.constData()) != 0) throw OutputFileError(failed.arg(path, system_error()));
#endif
    } else if (std::rename(from.constData(), to.constData()) != 0) {
        throw OutputFileError(failed.arg(path, system_error()));
    }
    committed_ = true;
    temp_->setAutoRemove(false);
    temp_->close();
#if defined(Q_OS_UNIX)
    if (sync == Sync::Now) sync_folder(target);
#endif
    target_ = target;
    return true;
}

void write_output_file(const QString &path, const QByteArray &bytes, OutputFile::Sync sync) {
    OutputFile file(path);
    if (file.device().write(bytes) != bytes.size()) {
        throw OutputFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, file.device().errorString()));
    }
    file.commit(OutputFile::Existing::Replace, sync);
}

void sync_batch_folder(const QString &folder) {
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw OutputFileError(QStringLiteral("Nie można zapisać plików w katalogu %1 na dysku: %2").arg(folder, system_error()));
    }
    // The file system of the folder, every file of the batch with it, then the
    // folder's own entries.
    const bool synced = ::syncfs(fd) == 0 && ::fsync(fd) == 0;
    const QString why = synced ? QString() : system_error();
    ::close(fd);
    if (!synced) throw OutputFileError(QStringLiteral("Nie można zapisać plików w katalogu %1 na dysku: %2").arg(folder, why));
#else
    Q_UNUSED(folder);
#endif
}

}  // namespace tarvalo
