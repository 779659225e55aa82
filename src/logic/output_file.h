#pragma once
// The one writer of every file the program writes (documents, exports,
// receipts, backups, the key file). A file is made as a temporary in the target's
// own folder, owner-only (0600) from its creation, and renamed into place only
// once it is whole, so an interrupted write never leaves half a file and never a
// copy others can read. A file for the user never replaces one of the
// program's own files (the database, its -journal/-wal/-shm, the settings, the
// key file, the KSeF transaction log), however its path is spelled: another
// spelling, a symbolic link or a hard link (same device and inode).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>


class QTemporaryFile;

namespace tarvalo {

class OutputFileError : public std::runtime_error {
public:
    explicit OutputFileError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The program's own files, as configured now (the database of this run).
QStringList protected_program_files();

// True when `a` and `b` are one file: the same path under any spelling or
// link, or (both existing) the same device and inode.
bool same_file(const QString &a, const QString &b);

// True when `path` is the database in use or one of its journals.
bool is_database_file(const QString &path);

// "" when a file for the user may be written at `path`, else the Polish refusal.
QString output_refusal(const QString &path);

// "" when a folder for the user's files may be made at `path` (the batch
// exports), else the Polish refusal: a folder under the name of the database's
// journal would stop every later save.
QString folder_refusal(const QString &path);

class OutputFile {
public:
    enum class Kind {
        ForUser,     // refused over any of the program's own files
        ProgramOwn,  // the program's own file (the key file): may replace itself
        NewDatabase, // a whole new database put in place of the one in use (demo data)
    };
    enum class Existing { Replace, Keep };
    // Now: the file and its folder synced before commit returns. Batch: renamed
    // into place unsynced; sync_batch_folder makes the whole batch durable at once.
    enum class Sync { Now, Batch };

    // Checks the path and creates the temporary; throws OutputFileError.
    explicit OutputFile(const QString &path, Kind kind = Kind::ForUser);
    ~OutputFile();  // an uncommitted temporary is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The path the file will have (symbolic links at the target followed).
    const QString &target() const { return target_; }
    QIODevice &device();
    // The temporary's path, for writers that open it themselves (SQLite).
    QString temporary_path() const;

    // Synced to disk and renamed into place. With Existing::Keep an existing
    // file at the target is never replaced: returns false and leaves the
    // temporary for another target (commit_as).
    bool commit(Existing existing = Existing::Replace, Sync sync = Sync::Now);
    bool commit_as(const QString &path, Existing existing, Sync sync = Sync::Now);

private:
    QString target_;
    Kind kind_;
    std::unique_ptr<QTemporaryFile> temp_;
    bool committed_ = false;
};

// Writes `bytes` to `path` through an OutputFile (Kind::ForUser).
void write_output_file(const QString &path, const QByteArray &bytes, OutputFile::Sync sync = OutputFile::Sync::Now);

// Syncs to disk every file written in `folder` with Sync::Batch, and the
// folder itself, in one go (one file-system sync instead of one per file);
// throws OutputFileError. Until it returns, a crash may leave the batch's
// files missing or empty.
void sync_batch_folder(const QString &folder);

}  // namespace tarvalo
