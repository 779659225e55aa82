#include "database/maintenance.h"
#include "logic/clock.h"

#include "database/database.h"
#include "database/models.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <sqlite3.h>

namespace tarvalo {

namespace {
constexpr int kBusyTimeoutMs = 30000;

// One connection of the C API, closed on every path.
class Connection {
public:
    Connection(const QString &path, int flags) {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString err = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
            throw DatabaseError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(path, err));
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // Every row's first column as text; false (with `error()`) when the statement fails.
    bool texts(const char *sql, QStringList &out) const {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *db_ = nullptr;
};

// Copies every page of `from` into `to` in one step, under a read lock of the
// source, so the copy is one committed state. A writer holding the source is
// waited for (busy time-out), never copied half-way.
void copy_database(const Connection &from, const Connection &to) {
    sqlite3_backup *backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup) throw DatabaseError(to.error());
    int rc = SQLITE_OK;
    for (int waited = 0; waited <= kBusyTimeoutMs; waited += 100) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_errcode(to.handle()) != SQLITE_OK ? sqlite3_errcode(to.handle()) : rc;
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(code)));
    }
}

bool same_file(const QString &a, const QString &b) {
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

void keep_modification_time(const QString &from, const QString &to) {
    QFile f(to);
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
}

QString timestamp(const QDateTime &when) { return when.toString(QStringLiteral("yyyyMMdd_HHmmss")); }
}  // namespace

QString backup_file_name(const QDateTime &when) {
    return QStringLiteral("tarvalo_backup_%1.db").arg(timestamp(when));
}

void backup_database(const QString &source, const QString &target) {
    if (!QFileInfo(source).isFile()) {
        throw DatabaseError(QStringLiteral("Plik bazy danych nie istnieje: %1").arg(source));
    }
    if (same_file(source, target)) {
        throw DatabaseError(QStringLiteral("Kopia nie może zastąpić samej bazy danych: %1").arg(target));
    }
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        {
            Connection from(source, SQLITE_OPEN_READONLY);
            Connection to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copy_database(from, to);
        }
        // The copy holds the encrypted KSeF credentials: the owner's only.
        QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString(), ec);
        if (ec) throw DatabaseError(QString::fromStdString(ec.message()));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    keep_modification_time(source, target);
}

void check_backup_file(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw DatabaseError(QStringLiteral("Plik %1 nie istnieje.").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw DatabaseError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    }
    const QString not_sqlite = QStringLiteral("Plik %1 nie jest bazą danych SQLite.").arg(path);
    if (!f.read(16).startsWith(QByteArray("SQLite format 3\0", 16))) throw DatabaseError(not_sqlite);
    f.close();

    Connection db(path, SQLITE_OPEN_READONLY);
    QStringList tables;
    if (!db.texts("SELECT name FROM sqlite_master WHERE type = 'table'", tables)) {
        throw DatabaseError(not_sqlite + QLatin1Char(' ') + db.error());
    }
    for (const char *needed : {Table<Invoice>::name, Table<CompanyConfig>::name}) {
        if (!tables.contains(QString::fromLatin1(needed))) {
            throw DatabaseError(QStringLiteral("Plik %1 nie jest bazą danych programu Tarvalo (brak tabeli %2).")
                                    .arg(path, QString::fromLatin1(needed)));
        }
    }
    QStringList version;
    if (!db.texts("PRAGMA user_version", version) || version.isEmpty()) {
        throw DatabaseError(QStringLiteral("Nie można odczytać wersji schematu pliku %1: %2").arg(path, db.error()));
    }
    if (version.first().toInt() > kSchemaVersion) {
        throw DatabaseError(QStringLiteral("Plik %1 pochodzi z nowszej wersji programu (wersja schematu %2, "
                                           "ten program obsługuje wersję %3).")
                                .arg(path, version.first())
                                .arg(kSchemaVersion));
    }
    QStringList integrity;
    const bool checked = db.texts("PRAGMA integrity_check", integrity);
    if (!checked || integrity != QStringList{QStringLiteral("ok")}) {
        const QString detail = checked ? integrity.value(0) : db.error();
        throw DatabaseError(QStringLiteral("Plik %1 jest uszkodzony (sprawdzenie spójności: %2).").arg(path, detail));
    }
}

QString restore_database(const QString &backup, const QString &database) {
    if (same_file(backup, database)) {
        throw DatabaseError(QStringLiteral("Wybrany plik jest bieżącą bazą danych: %1").arg(database));
    }
    check_backup_file(backup);
    QString kept;
    const QFileInfo current(database);
    if (current.isFile() && current.size() > 0) {
        kept = current.dir().filePath(QStringLiteral("%1_przed_przywroceniem_%2.db")
                                          .arg(current.completeBaseName(), timestamp(tarvalo::clock::now_warsaw())));
        backup_database(database, kept);
    }
    {
        Connection from(backup, SQLITE_OPEN_READONLY);
        Connection to(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copy_database(from, to);
    }
    keep_modification_time(backup, database);
    return kept;
}

void reset_database() {
    {
        Session s = get_db();
        for (const char *table : {Table<InvoicePaymentBreakdown>::name, Table<InvoiceItem>::name, Table<Invoice>::name,
                                  Table<Contractor>::name, Table<Product>::name, Table<CompanyConfig>::name,
                                  Table<VatRate>::name, Table<LumpSumRate>::name, Table<NumberingSetting>::name,
                                  Table<User>::name}) {
            s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quote_ident(QString::fromLatin1(table))));
        }
        s.commit();
    }
    init_db();
    check_and_migrate_db();
}

}  // namespace tarvalo
