#pragma once
// Column descriptors. Each record type declares its columns once, as an X-macro
// list of (C++ type, name, kind, width, nullable, default); the same list makes
// the struct fields, the CREATE TABLE statement, the schema upgrade, and the
// reading and writing of rows.
#include "database/row_cursor.h"
#include "database/values.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <vector>

namespace tarvalo {

enum class ColKind { Key, Integer, Real, Boolean, DateTime, Binary, Text, Enum, Json, ForeignKey };

struct ColumnInfo {
    QString name;
    ColKind kind;
    int width;       // text/enumeration width; 0 = unbounded TEXT
    bool nullable;
    QString create_type() const;   // type in CREATE TABLE
    QString upgrade_type() const;  // type for ALTER TABLE ADD COLUMN
};

template <class R> struct Column {
    ColumnInfo info;
    std::function<QVariant(const R &)> get;
    std::function<void(R &, const QVariant &)> set;
};

template <class T> struct enum_of { using type = T; };
template <class T> struct enum_of<std::optional<T>> { using type = T; };

template <class R, class T> Column<R> make_column(const char *name, T R::*member, ColKind kind, int width, bool nullable) {
    using E = typename enum_of<T>::type;
    if constexpr (std::is_enum_v<E>) width = enum_width<E>();
    // A trailing underscore only dodges a C++ keyword ("template_").
    QString column_name = QString::fromLatin1(name);
    if (column_name.endsWith(QLatin1Char('_'))) column_name.chop(1);
    return Column<R>{ColumnInfo{column_name, kind, width, nullable},
                     [member](const R &r) { return to_db(r.*member); },
                     [member](R &r, const QVariant &v) { from_db(v, r.*member); }};
}

constexpr bool Null = true;
constexpr bool NotNull = false;

// Per-record traits: table name and column list (specialised in models.h).
template <class R> struct Table;

// The declared column names of a record, in declaration order.
template <class R> QStringList column_names() {
    QStringList out;
    for (const auto &c : Table<R>::columns()) out << c.info.name;
    return out;
}

QString quote_ident(const QString &name);

template <class R> QString create_table_sql() {
    QStringList defs;
    for (const auto &c : Table<R>::columns()) {
        QString d = quote_ident(c.info.name) + QLatin1Char(' ') + c.info.create_type();
        if (c.info.kind == ColKind::Key) d += QStringLiteral(" NOT NULL PRIMARY KEY");
        else if (!c.info.nullable) d += QStringLiteral(" NOT NULL");
        defs << d;
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(quote_ident(QString::fromLatin1(Table<R>::name)), defs.join(QStringLiteral(", ")));
}

// Where each declared column sits in a query's result (-1: not selected),
// worked out once per query rather than once per row.
template <class R> std::vector<int> column_positions(const QSqlRecord &rec) {
    std::vector<int> pos;
    pos.reserve(Table<R>::columns().size());
    for (const auto &c : Table<R>::columns()) pos.push_back(rec.indexOf(c.info.name));
    return pos;
}

// Fills a record from the current row of a query.
template <class R> R read_record(const QSqlQuery &q, const std::vector<int> &positions) {
    R r;
    const auto &cols = Table<R>::columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        // A column the file does not have yet reads as NULL.
        cols[i].set(r, positions[i] >= 0 ? q.value(positions[i]) : QVariant());
    }
    return r;
}

// The same for a result whose columns are named `names` (as SQLite names them;
// matched without regard to case, as QSqlRecord::indexOf matches).
template <class R> std::vector<int> column_positions(const QStringList &names) {
    std::vector<int> pos;
    pos.reserve(Table<R>::columns().size());
    for (const auto &c : Table<R>::columns()) {
        int at = -1;
        for (int i = 0; i < names.size() && at < 0; ++i) {
            if (names[i].compare(c.info.name, Qt::CaseInsensitive) == 0) at = i;
        }
        pos.push_back(at);
    }
    return pos;
}

// Fills a record from a row stepped through SQLite, each value as a QSqlQuery
// of the same row gives it.
template <class R> R read_record(const RowCursor &row, const std::vector<int> &positions) {
    R r;
    const auto &cols = Table<R>::columns();
    for (size_t i = 0; i < cols.size(); ++i) cols[i].set(r, positions[i] >= 0 ? row.value(positions[i]) : QVariant());
    return r;
}

template <class R> R read_record(const QSqlQuery &q) { return read_record<R>(q, column_positions<R>(q.record())); }

}  // namespace tarvalo
