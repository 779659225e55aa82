/*
 * Copies, checks, restores and resets the company's database file. Copies go through SQLite's
 * backup interface into a temporary file that gets its final name only once it is complete. A
 * restore first checks the chosen file, then keeps a copy of the current database, and only then
 * overwrites it; a reset likewise keeps a copy before it drops the tables and builds them anew.
 * Failures of the file writer are turned into DatabaseError, so callers meet one kind of error for
 * both. The two replacing operations return the path of the kept copy, empty when there was
 * nothing to keep.
 */
#include "database/maintenance.h"

#include "database/database.h"
#include "database/models.h"
#include "database/sqlite_messages.h"
#include "logic/clock.h"
#include "logic/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace tarvalo {

namespace {
constexpr int kBusyTimeoutMs = kBusyWaitMs;

// One connection of the C API, closed on every path.
class Connection {
public:
    Connection(const QString &path, int flags) {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString err = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
            throw sqlite_failure(QStringLiteral("Nie można otworzyć pliku %1").arg(path), err);
        }
        // SQLite retries a locked file for this long before a statement gives up with SQLITE_BUSY.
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
        // Rows read before a failure stay in `out`, so the list is complete only when the result
        // is true. The loop ends with SQLITE_DONE after the last row and with an error code
        // otherwise.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

    // Every row's first `columns` columns as texts (NULL as "").
    bool rows(const QString &sql, int columns, QList<QStringList> &out) const {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) return false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            out << row;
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
    // Only busy and locked are worth another try; any other code ends the loop. A limit of 1000 ms
    // would give 11 tries, after pauses adding up to 0, 100 and so on to 1000. Time that SQLite
    // itself waits inside a step is not counted.
    for (int waited = 0; waited <= kBusyTimeoutMs; waited += 100) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    // A full copy ends with SQLITE_DONE, not SQLITE_OK. For the message the destination's own
    // error code is preferred, and the last step's code serves when the destination reports none.
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_errcode(to.handle()) != SQLITE_OK ? sqlite3_errcode(to.handle()) : rc;
        throw sqlite_failure(QStringLiteral("Nie można skopiować bazy danych"), QString::fromUtf8(sqlite3_errstr(code)));
    }
}

void keep_modification_time(const QString &from, const QString &to) {
    QFile f(to);
    // ReadWrite opens the file without emptying it and gives the access needed to set its time. If
    // it cannot be opened the time is left as it is, and the copy still counts as made.
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
}

// What the oldest file the program reads already had: a file without it is
// not a company's database, whatever its table names.
const std::vector<std::pair<QString, QStringList>> &required_columns() {
    // Column names must be in lower case here, because schema_difference lowers the file's names
    // before it looks for these.
    static const std::vector<std::pair<QString, QStringList>> r{
        {QStringLiteral("invoices"),
         {QStringLiteral("id"), QStringLiteral("number"), QStringLiteral("category"), QStringLiteral("type"),
          QStringLiteral("contractor_id"), QStringLiteral("date_issue")}},
        {QStringLiteral("company_config"), {QStringLiteral("id"), QStringLiteral("company_name"), QStringLiteral("nip")}},
        {QStringLiteral("contractors"), {QStringLiteral("id"), QStringLiteral("name")}},
        {QStringLiteral("numbering_settings"), {QStringLiteral("id"), QStringLiteral("invoice_category")}},
        {QStringLiteral("invoice_items"),
         {QStringLiteral("id"), QStringLiteral("invoice_id"), QStringLiteral("net_price"), QStringLiteral("gross_value")}},
    };
    return r;
}

// simplified() first turns line breaks and tabs into plain spaces, which are then removed. "CREATE
// INDEX a ON t (b)" becomes "createindexaont(b)", so layout and letter case do not count as a
// difference.
QString simplified_sql(const QString &sql) { return sql.simplified().remove(QLatin1Char(' ')).toLower(); }

// "" when the file's tables, columns and indexes are the program's own (an
// older file may lack some), else the reason. Triggers and views the program
// never creates could rewrite or delete data at the next save.
QString schema_difference(const Connection &db) {
    const ProgramSchema &own = program_schema();
    QList<QStringList> objects;
    if (!db.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master"), 3, objects)) return db.error();
    QStringList tables;
    for (const QStringList &o : objects) {
        if (o[0] == QLatin1String("table")) tables << o[1];
    }
    // Missing tables are reported first, so a foreign database is named by what it lacks and not
    // by the first unknown object in it.
    for (const auto &required : required_columns()) {
        if (!tables.contains(required.first)) return QStringLiteral("brak tabeli %1").arg(required.first);
    }
    for (const QStringList &o : objects) {
        const QString &type = o[0], &name = o[1];
        if (type == QLatin1String("trigger")) return QStringLiteral("zawiera wyzwalacz %1, którego program nie tworzy").arg(name);
        if (type == QLatin1String("view")) return QStringLiteral("zawiera widok %1, którego program nie tworzy").arg(name);
        // Names beginning with sqlite_ are reserved for SQLite's own objects, such as the
        // automatic index behind a UNIQUE constraint, and are not in the program's schema.
        if (name.startsWith(QLatin1String("sqlite_"))) continue;
        if (type == QLatin1String("table")) {
            if (!own.tables.count(name)) return QStringLiteral("zawiera tabelę %1, której program nie zna").arg(name);
        } else if (type == QLatin1String("index")) {
            // An index the program used to create is accepted by name alone, without comparing its
            // definition.
            if (own.former_indexes.contains(name)) continue;
            const auto it = own.indexes.find(name);
            if (it == own.indexes.end()) return QStringLiteral("zawiera indeks %1, którego program nie tworzy").arg(name);
            if (simplified_sql(o[2]) != simplified_sql(it->second))
                return QStringLiteral("indeks %1 ma inną definicję niż w programie").arg(name);
        }
    }
    for (const QString &table : tables) {
        if (table.startsWith(QLatin1String("sqlite_"))) continue;
        QList<QStringList> info;
        // The first two columns of table_info are the position and the name, hence column[1]
        // below.
        if (!db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(quote_ident(table)), 2, info)) return db.error();
        QStringList present;
        for (const QStringList &column : info) {
            // at() would throw for a table missing from the schema; the loop above has already
            // returned for those, so the two loops must keep this order.
            if (!own.tables.at(table).contains(column[1], Qt::CaseInsensitive))
                return QStringLiteral("tabela %1 ma kolumnę %2, której program nie zna").arg(table, column[1]);
            present << column[1].toLower();
        }
        for (const auto &[name, columns] : required_columns()) {
            // Only these oldest columns are demanded. Any other column the file lacks is let
            // through, as an older file may not have it yet.
            if (name != table) continue;
            for (const QString &column : columns) {
                if (!present.contains(column)) return QStringLiteral("w tabeli %1 brak kolumny %2").arg(table, column);
            }
        }
    }
    return {};
}

QString timestamp(const QDateTime &when) { return when.toString(QStringLiteral("yyyyMMdd_HHmmss")); }
}  // namespace

QString backup_file_name(const QDateTime &when) {
    // A time of 14:07:09 ends the name in _140709.db.
    return QStringLiteral("tarvalo_backup_%1.db").arg(timestamp(when));
}

namespace {
// The consistent copy of `source` made in `out`'s temporary (owner-only from
// its creation), not yet in place.
void copy_into(const QString &source, OutputFile &out) {
    if (!QFileInfo(source).isFile()) {
        throw DatabaseError(QStringLiteral("Plik bazy danych nie istnieje: %1").arg(source));
    }
    Connection from(source, SQLITE_OPEN_READONLY);
    // Without SQLITE_OPEN_CREATE the temporary has to exist already, so the one made by OutputFile
    // is filled and no new file appears in its place. Both connections close when this function
    // returns, before the caller gives the file its final name.
    Connection to(out.temporary_path(), SQLITE_OPEN_READWRITE);
    copy_database(from, to);
}

// The database in use and the program's files are refused by the writer;
// `source` may be another database file.
void refuse_source_as_target(const QString &source, const QString &target) {
    if (same_file(source, target)) {
        throw DatabaseError(QStringLiteral("Odmowa zapisu: kopia nie może zastąpić samej bazy danych: %1").arg(target));
    }
}

OutputFile backup_target(const QString &target) {
    try {
        return OutputFile(target);
    } catch (const OutputFileError &e) {
        throw DatabaseError(e.message());
    }
}

void put_in_place(OutputFile &out) {
    try {
        out.commit();
    } catch (const OutputFileError &e) {
        throw DatabaseError(e.message());
    }
}
}  // namespace

void backup_database(const QString &source, const QString &target) {
    // Checked before the writer is made, so a missing source leaves no temporary behind at the
    // target.
    if (!QFileInfo(source).isFile()) {
        throw DatabaseError(QStringLiteral("Plik bazy danych nie istnieje: %1").arg(source));
    }
    OutputFile out = backup_target(target);
    refuse_source_as_target(source, target);
    copy_into(source, out);
    put_in_place(out);
    // The time is set last, on the file under its final name, so the backup shows when the data
    // was last changed and not when it was copied.
    keep_modification_time(source, out.target());
}

QString keep_database_copy(const QString &database, const QString &label) {
    const QFileInfo current(database);
    // The copy lies beside the database: firma.db with the label przed_resetem gives a name that
    // starts with firma_przed_resetem_ and ends with the Warsaw time.
    const QString stem = current.dir().filePath(
        QStringLiteral("%1_%2_%3").arg(current.completeBaseName(), label, timestamp(clock::now_warsaw())));
    OutputFile out = backup_target(stem + QStringLiteral(".db"));
    copy_into(database, out);
    // Never over an earlier copy: two actions within one second get two names.
    try {
        // The first try uses the plain name, the next ones end in _2, _3 and so on up to _9999.
        // With Existing::Keep a false result leads to the next name, and the finished temporary is
        // reused, so the database is copied only once.
        for (int n = 1; n < 10000; ++n) {
            const QString name = n == 1 ? stem + QStringLiteral(".db") : QStringLiteral("%1_%2.db").arg(stem).arg(n);
            if (out.commit_as(name, OutputFile::Existing::Keep)) {
                keep_modification_time(database, name);
                return name;
            }
        }
    } catch (const OutputFileError &e) {
        throw DatabaseError(e.message());
    }
    throw DatabaseError(QStringLiteral("Nie można zachować kopii bazy %1: zbyt wiele kopii o tej samej nazwie.").arg(database));
}

// Runs from the quick tests to the thorough ones: file header, readable table list, schema
// version, integrity, the program's own schema, and links between rows. Each failure throws with
// its own message, and the file is opened for reading only.
void check_backup_file(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw DatabaseError(QStringLiteral("Plik %1 nie istnieje.").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw DatabaseError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    }
    const QString not_sqlite = QStringLiteral("Plik %1 nie jest bazą danych SQLite.").arg(path);
    // The length of 16 keeps the closing zero byte as part of the header. An empty or shorter file
    // yields fewer bytes and is refused here.
    if (!f.read(16).startsWith(QByteArray("SQLite format 3\0", 16))) throw DatabaseError(not_sqlite);
    f.close();

    Connection db(path, SQLITE_OPEN_READONLY);
    QStringList tables;
    if (!db.texts("SELECT name FROM sqlite_master WHERE type = 'table'", tables)) {
        throw DatabaseError(not_sqlite + QLatin1Char(' ') + db.error());
    }
    QStringList version;
    if (!db.texts("PRAGMA user_version", version) || version.isEmpty()) {
        throw DatabaseError(QStringLiteral("Nie można odczytać wersji schematu pliku %1: %2").arg(path, db.error()));
    }
    // An equal or older version passes; only a file newer than this program is refused.
    if (version.first().toInt() > kSchemaVersion) {
        throw DatabaseError(QStringLiteral("Plik %1 pochodzi z nowszej wersji programu (wersja schematu %2, "
                                           "ten program obsługuje wersję %3).")
                                .arg(path, version.first())
                                .arg(kSchemaVersion));
    }
    QStringList integrity;
    const bool checked = db.texts("PRAGMA integrity_check", integrity);
    // A sound file gives exactly one row, "ok"; otherwise each row describes a problem, and the
    // first one goes into the message.
    if (!checked || integrity != QStringList{QStringLiteral("ok")}) {
        const QString detail = checked ? integrity.value(0) : db.error();
        throw DatabaseError(QStringLiteral("Plik %1 jest uszkodzony (sprawdzenie spójności: %2).").arg(path, detail));
    }
    if (const QString difference = schema_difference(db); !difference.isEmpty()) {
        throw DatabaseError(QStringLiteral("Plik %1 nie jest bazą danych programu Tarvalo: %2. Nie został przywrócony.")
                                .arg(path, difference));
    }
    QStringList broken_links;
    if (!db.texts("PRAGMA foreign_key_check", broken_links) || !broken_links.isEmpty()) {
        throw DatabaseError(QStringLiteral("Plik %1 jest uszkodzony: wiersze tabeli %2 wskazują na nieistniejące wpisy.")
                                .arg(path, broken_links.value(0, db.error())));
    }
}

QString restore_database(const QString &backup, const QString &database) {
    // Also a hard link or a journal of the live file: refused before anything is opened.
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (same_file(backup, database + suffix)) {
            throw DatabaseError(QStringLiteral("Wybrany plik jest bieżącą bazą danych: %1").arg(database));
        }
    }
    // The backup is checked in full before the current database is touched, so a refused file
    // changes nothing.
    check_backup_file(backup);
    QString kept;
    const QFileInfo current(database);
    // A missing or empty database holds nothing to keep, so the returned path stays empty. If the
    // copy cannot be made, the exception stops the restore before any page is overwritten.
    if (current.isFile() && current.size() > 0) kept = keep_database_copy(database, QStringLiteral("przed_przywroceniem"));
    {
        Connection from(backup, SQLITE_OPEN_READONLY);
        // The pages are written into the existing file, or into a new one when there is none. The
        // block closes both connections before the modification time is set.
        Connection to(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copy_database(from, to);
    }
    keep_modification_time(backup, database);
    return kept;
}

QString reset_database() {
    QString kept;
    const QString database = database_path();
    if (const QFileInfo current(database); current.isFile() && current.size() > 0)
        kept = keep_database_copy(database, QStringLiteral("przed_resetem"));
    {
        Session s = get_db();
        // InvoiceItem comes before Invoice because, with foreign keys enforced, DROP TABLE first
        // deletes the rows, and items still pointing at them would stand in the way. Keep
        // dependent tables ahead of those they refer to when adding one.
        for (const char *table : {Table<EmailLog>::name, Table<RecurringInvoice>::name, Table<BankEntry>::name, Table<Payment>::name, Table<InvoicePaymentBreakdown>::name, Table<InvoiceItem>::name, Table<Invoice>::name,
                                  Table<Contractor>::name, Table<Product>::name, Table<CompanyConfig>::name,
                                  Table<VatRate>::name, Table<LumpSumRate>::name, Table<NumberingSetting>::name,
                                  Table<User>::name}) {
            s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quote_ident(QString::fromLatin1(table))));
        }
        // Then whatever else the file holds (the synchronisation's tables, say): a reset leaves nothing behind
        // that could attach to the new records.
        QStringList others;
        // The underscore is a wildcard in LIKE, so it is escaped to match only names that really
        // start with sqlite_. The names are collected first because SQLite refuses to drop a table
        // while a SELECT is still running.
        for (QSqlQuery q = s.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
             q.next();)
            others << q.value(0).toString();
        for (const QString &table : others) s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quote_ident(table)));
        s.commit();
    }
    // Runs after the block has committed and ended its session, so the tables are created again in
    // an emptied file.
    init_db();
    check_and_migrate_db();
    return kept;
}

}  // namespace tarvalo
