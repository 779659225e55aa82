#pragma once
// One row of a read stepped straight through SQLite (Session::each_row): the
// values as SQLite holds them, valid until the next row, with nothing copied.
#include <QByteArrayView>
#include <QString>
#include <QVariantList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvalo { class DatabaseError; }

namespace tarvalo {

class RowCursor {
public:
    explicit RowCursor(sqlite3_stmt *statement) : statement_(statement) {}
    bool is_null(int column) const;
    double real(int column) const;    // an integer as its double, as SQL sums take it
    qint64 integer(int column) const;
    QByteArrayView text(int column) const;  // UTF-8, as stored
    // The value as a QSqlQuery of the same row gives it (an integer, a real,
    // a text, bytes; a null as a null text), for records read through their columns.
    QVariant value(int column) const;

private:
    sqlite3_stmt *statement_;
};

// True when SQLite's own UTF-16 reading of these stored bytes (what a
// QSqlQuery gives) is their UTF-8 decoding: any valid UTF-8 but the two
// non-characters U+FFFE and U+FFFF, which SQLite replaces, as it replaces
// what is not UTF-8.
bool reads_as_utf8(QByteArrayView stored);

// Binds `v` at `index` as a QSqlQuery binds it (Qt's SQLite driver: a null
// text as NULL, numbers as numbers, a text as UTF-16) and sets `rc`; false,
// with nothing bound, for a type whose binding there this does not copy.
bool bind_as_query_binds(sqlite3_stmt *statement, int index, const QVariant &v, int &rc);
// The error SQLite reports on `db`, as every read reports it.
DatabaseError sqlite_error(sqlite3 *db);

// Prepares `sql` on `db`, binds `binds` in order and hands each row to `row`;
// a failure throws DatabaseError.
void step_rows(sqlite3 *db, const QString &sql, const QVariantList &binds, const std::function<void(const RowCursor &)> &row);

}  // namespace tarvalo
