/*
 * Opens one SQLite connection per session and runs statements on it, beginning a transaction
 * before the first write and rolling back on close if it was not committed. Reads take one of
 * three ways: a fresh QSqlQuery, a QSqlQuery kept by its SQL text, or a raw SQLite statement,
 * fresh or kept. Kept statements belong to the connection, so closing drops them first. Failures
 * surface as DatabaseError.
 */
#include "database/session.h"

#include "database/row_cursor.h"
#include "database/sqlite_messages.h"

#include <QMutex>
#include <sqlite3.h>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <atomic>

namespace tarvalo {

namespace {
// Gives each connection its own name, since Qt keeps connections in one registry for the whole
// process and a repeated name would replace the earlier one.
std::atomic<int> g_connection_counter{0};

// Lets statements skip the mutex while no observer is installed. It is only a hint:
// notify_observer checks the observer again under the lock.
std::atomic<bool> g_observed{false};
QMutex g_observer_mutex;
StatementObserver g_observer;

void notify_observer(const QString &sql, const QVariantList &binds) {
    // The lock is held during the call, so the observer cannot be replaced while it runs. It must
    // not run session statements or install another observer, as the mutex is not recursive.
    QMutexLocker lock(&g_observer_mutex);
    if (g_observer) g_observer(sql, binds);
}

QString describe(const QSqlError &e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.text();
    return t;
}

// The connection's SQLite handle; nullptr when the driver is not SQLite's.
sqlite3 *sqlite_handle(const QSqlDatabase &db) {
    const QVariant handle = db.driver()->handle();
    // The type name is compared before the cast, because the variant holds a pointer whose type
    // depends on the driver.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool is_read_statement(const QString &sql) {
    // "  select id" becomes "SELECT I" and counts as a read. Any head other than the three below
    // counts as a write and makes exec begin a transaction.
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("WITH")) ||
           head.startsWith(QLatin1String("PRAGMA"));
}
}  // namespace

void set_statement_observer(StatementObserver observer) {
    QMutexLocker lock(&g_observer_mutex);
    g_observer = std::move(observer);
    g_observed = bool(g_observer);
}

Session::Session(const QString &path) : path_(path) {
    connection_name_ = QStringLiteral("tarvalo_%1").arg(g_connection_counter.fetch_add(1));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_);
    db_.setDatabaseName(path);
    // Another writer is waited for a few seconds; then the user reads that the
    // database is busy, instead of a window that hangs.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!db_.open()) {
        const QString err = describe(db_.lastError());
        // Qt wants no QSqlDatabase copy alive when a connection is removed, so the member is
        // emptied first; the error text was taken before that.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_name_);
        throw sqlite_failure(QStringLiteral("Nie można otworzyć bazy danych %1").arg(path), err);
    }
    open_ = true;
}

Session::Session(Session &&other) noexcept
    : path_(std::move(other.path_)),
      connection_name_(std::move(other.connection_name_)),
      db_(std::move(other.db_)),
      in_transaction_(other.in_transaction_),
      open_(other.open_),
      select_cache_(std::move(other.select_cache_)),
      prepared_(std::move(other.prepared_)),
      kept_(std::move(other.kept_)) {
    // The source is left closed and outside a transaction, so its destructor neither rolls back
    // nor removes the connection that now belongs to this session.
    other.db_ = QSqlDatabase();
    other.open_ = false;
    other.in_transaction_ = false;
}

Session::~Session() { close(); }

void Session::close() {
    // Makes a second close harmless, such as the destructor's after an explicit one.
    if (!open_) return;
    prepared_.clear();  // statements go before their connection
    kept_.clear();
    if (in_transaction_) {
        db_.rollback();
        in_transaction_ = false;
    }
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name_);
    open_ = false;
}

void Session::begin_if_needed() {
    if (in_transaction_) return;
    if (!open_) throw DatabaseError(QStringLiteral("Sesja bazy danych jest zamknięta"));
    // IMMEDIATE takes the write lock at once (waiting out the busy time-out),
    // so two writers can never deadlock on a lock upgrade.
    QSqlQuery begin(db_);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        throw sqlite_failure(QStringLiteral("Nie można rozpocząć transakcji"), describe(begin.lastError()));
    }
    in_transaction_ = true;
}

void Session::commit() {
    if (!in_transaction_) return;
    // When the commit fails, the transaction stays marked as open, so the caller can try again or
    // roll back, and close still rolls it back.
    if (!db_.commit()) {
        const QString err = describe(db_.lastError());
        throw sqlite_failure(QStringLiteral("Nie można zapisać zmian w bazie danych"), err);
    }
    in_transaction_ = false;
}

void Session::rollback() {
    if (!in_transaction_) return;
    db_.rollback();
    in_transaction_ = false;
}

QSqlQuery Session::exec(const QString &sql, const QVariantList &binds) {
    if (!is_read_statement(sql)) begin_if_needed();
    return query(sql, binds);
}

QSqlQuery Session::query(const QString &sql, const QVariantList &binds) {
    if (!open_) throw DatabaseError(QStringLiteral("Sesja bazy danych jest zamknięta"));
    if (g_observed.load(std::memory_order_relaxed)) notify_observer(sql, binds);
    QSqlQuery q(db_);
    // Rows are read once from first to last, so Qt need not cache those already passed.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), describe(q.lastError()));
    for (const QVariant &v : binds) q.addBindValue(v);
    if (!q.exec()) throw sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), describe(q.lastError()));
    return q;
}

QVariant Session::scalar(const QString &sql, const QVariantList &binds) {
    if (!is_read_statement(sql)) {
        QSqlQuery q = exec(sql, binds);
        if (q.next()) return q.value(0);
        return {};
    }
    Prepared &p = prepared(sql, binds);
    // The value is copied into the result before this guard finishes the query, so returning from
    // the middle is fine.
    const Finish done{p.query};
    if (p.query.next()) return p.query.value(0);
    return {};
}

void Session::each_row(const QString &sql, const QVariantList &binds, const std::function<void(const RowCursor &)> &row) {
    if (!open_) throw DatabaseError(QStringLiteral("Sesja bazy danych jest zamknięta"));
    if (g_observed.load(std::memory_order_relaxed)) notify_observer(sql, binds);
    sqlite3 *db = sqlite_handle(db_);
    if (!db) throw DatabaseError(QStringLiteral("Błąd zapytania do bazy danych: brak połączenia SQLite"));
    // The statement is prepared anew for each call and not kept, so the callback may run the same
    // SQL again.
    step_rows(db, sql, binds, row);
}

struct Session::Kept {
    sqlite3_stmt *statement = nullptr;
    std::vector<int> positions;
};

void Session::KeptDeleter::operator()(Kept *k) const {
    sqlite3_finalize(k->statement);
    delete k;
}

// Returns false only before a row has been handed over, so the caller can run the whole read
// another way without getting rows twice.
bool Session::step_kept(const QString &sql, const QVariantList &binds, PositionsOf positions,
                        const std::function<bool(const RowCursor &, const std::vector<int> &)> &row) {
    if (!open_) throw DatabaseError(QStringLiteral("Sesja bazy danych jest zamknięta"));
    sqlite3 *db = sqlite_handle(db_);
    if (!db) return false;
    auto it = kept_.find(sql);
    if (it == kept_.end()) {
        // The statement enters the map only once it is prepared and its columns are placed; an
        // exception before that frees it through the deleter.
        std::unique_ptr<Kept, KeptDeleter> k(new Kept);
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(QChar)), &k->statement, nullptr) != SQLITE_OK)
            throw sqlite_error(db);
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(k->statement); ++i)
            names << QString::fromUtf8(sqlite3_column_name(k->statement, i));
        k->positions = positions(names);
        it = kept_.emplace(sql, std::move(k)).first;
    }
    sqlite3_stmt *st = it->second->statement;
    // Reset when done, as a finished QSqlQuery is: no read lock lingers.
    struct Reset {
        sqlite3_stmt *st;
        ~Reset() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } reset{st};
    // A count that does not match is the query's error to report, in its words.
    if (sqlite3_bind_parameter_count(st) != binds.size()) return false;
    for (int i = 0; i < binds.size(); ++i) {
        int rc = SQLITE_OK;
        // Values already bound are cleared by the guard above, so the kept statement holds nothing
        // of this attempt.
        if (!bind_as_query_binds(st, i + 1, binds[i], rc)) return false;
        if (rc != SQLITE_OK) throw sqlite_error(db);
    }
    // Told only once every value is bound: a read that falls back is reported by the other path,
    // and so not twice.
    if (g_observed.load(std::memory_order_relaxed)) notify_observer(sql, binds);
    const RowCursor cursor(st);
    const std::vector<int> &at = it->second->positions;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Stopping early counts as success; the guard resets the statement in mid-result.
        if (!row(cursor, at)) return true;
    }
    if (rc != SQLITE_DONE) throw sqlite_error(db);
    return true;
}

// The caller must finish the returned query when done, and must not run the same SQL through here
// while still reading it, since both would share one statement. Other SQL may be run meanwhile:
// adding to the map does not move its entries.
Session::Prepared &Session::prepared(const QString &sql, const QVariantList &binds) {
    if (!open_) throw DatabaseError(QStringLiteral("Sesja bazy danych jest zamknięta"));
    if (g_observed.load(std::memory_order_relaxed)) notify_observer(sql, binds);
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), describe(q.lastError()));
        // The positions start empty and are filled by the first record read; scalar reads do
        // without them.
        it = prepared_.emplace(sql, Prepared{std::move(q), {}}).first;
    }
    QSqlQuery &q = it->second.query;
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) {
        // The text is taken before finish, which clears the query's last error.
        const QString err = describe(q.lastError());
        q.finish();
        throw sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), err);
    }
    return it->second;
}

}  // namespace tarvalo
