/*
 * Reads query results straight through the SQLite C API and times it, giving the lowest cost a
 * screen showing the same rows could have. Both timing functions run one shared loop and differ
 * only in how a column is fetched: as text, or in its stored type. Each call opens its own
 * read-only connection, so calls share no state. A file that cannot be opened or a query that
 * cannot be prepared ends in std::runtime_error.
 */
#include "sqlite_rows.h"

#include <QElapsedTimer>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {

namespace {
struct Connection {
    sqlite3 *db = nullptr;
    explicit Connection(const QString &path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~Connection() { sqlite3_close(db); }
};

sqlite3_stmt *prepare(sqlite3 *db, const Query &q) {
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = q.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("floor query: ") + sqlite3_errmsg(db) + ": " + sql.toStdString());
    // SQLite numbers parameters from 1 while the list counts from 0, hence i + 1. Integers and
    // doubles keep their type; anything else is bound as text. SQLITE_TRANSIENT makes SQLite copy
    // that text, because the UTF-8 temporary is gone once the statement ends.
    for (int i = 0; i < q.binds.size(); ++i) {
        const QVariant &v = q.binds[i];
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, i + 1, v.toDouble());
        else
            sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    return st;
}

// Every value of every row, as text or in its stored form.
double step_all_ms(const QString &db_path, const std::vector<Query> &queries, bool as_stored, long long *rows) {
    QElapsedTimer clock;
    // Started before the connection opens, so opening and preparing count in the figure.
    clock.start();
    Connection c(db_path);
    long long n = 0;
    for (const Query &q : queries) {
        sqlite3_stmt *st = prepare(c.db, q);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            const int columns = sqlite3_column_count(st);
            for (int k = 0; k < columns; ++k) {
                // Asking for text makes SQLite print a stored number as a string, and that
                // conversion is the cost the two public functions tell apart.
                if (!as_stored) {
                    sqlite3_column_text(st, k);
                    continue;
                }
                switch (sqlite3_column_type(st, k)) {
                case SQLITE_INTEGER: sqlite3_column_int64(st, k); break;
                case SQLITE_FLOAT: sqlite3_column_double(st, k); break;
                case SQLITE_NULL: break;
                default: sqlite3_column_text(st, k);
                }
            }
        }
        sqlite3_finalize(st);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    // The count runs over all queries together: 10 rows from one and 5 from the next give 15.
    if (rows) *rows = n;
    return ms;
}
}  // namespace

double read_rows_ms(const QString &db_path, const std::vector<Query> &queries, long long *rows) {
    return step_all_ms(db_path, queries, false, rows);
}

double read_values_ms(const QString &db_path, const std::vector<Query> &queries, long long *rows) {
    return step_all_ms(db_path, queries, true, rows);
}

QString scalar_text(const QString &db_path, const Query &query) {
    Connection c(db_path);
    sqlite3_stmt *st = prepare(c.db, query);
    QString out;
    // A NULL in the first column gives the same empty string as a result without rows.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

}  // namespace bench
