#pragma once
// A session is one unit of work: its own connection (of the calling thread) and
// its own transaction, begun before the first write. Reads outside a write see
// the latest committed data. Nothing is committed implicitly: the destructor
// rolls back whatever was not committed and closes the connection.
#include "database/columns.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tarvalo {

class RowCursor;

class DatabaseError : public std::runtime_error {
public:
    // What went wrong, where a caller can act on it (database/sqlite_messages.h).
    enum class Fault { Other, Busy, Duplicate, ReadOnly, Full, Damaged };
    explicit DatabaseError(const QString &message, Fault fault = Fault::Other)
        : std::runtime_error(message.toStdString()), message_(message), fault_(fault) {}
    const QString &message() const { return message_; }
    Fault fault() const { return fault_; }

private:
    QString message_;
    Fault fault_;
};

// Sees every statement a session runs, with its values, on the thread that
// runs it. For the checks of the query plans; none is installed normally.
using StatementObserver = std::function<void(const QString &sql, const QVariantList &binds)>;
// Installs `observer` for every session (an empty one removes it).
void set_statement_observer(StatementObserver observer);

class Session {
public:
    explicit Session(const QString &path);
    ~Session();
    Session(Session &&other) noexcept;
    Session &operator=(Session &&) = delete;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void commit();
    void rollback();
    void close();
    bool in_transaction() const { return in_transaction_; }
    // Takes the write lock now (BEGIN IMMEDIATE), for a check that must not
    // race another writer: what is read afterwards stays true until commit.
    void begin_write() { begin_if_needed(); }
    const QString &path() const { return path_; }

    // Runs a statement with bound values; a write begins the transaction.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // Runs a read; a failure throws.
    QSqlQuery query(const QString &sql, const QVariantList &binds = {});
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Runs a read and hands every row to `row` as SQLite holds it, with no value
    // copied: for reads of many rows that are summed as they come.
    void each_row(const QString &sql, const QVariantList &binds, const std::function<void(const RowCursor &)> &row);

    template <class R> std::optional<R> get(qint64 id);
    // Rows matching `where` (an SQL condition with ? placeholders, or empty).
    template <class R>
    std::vector<R> select(const QString &where = {}, const QVariantList &binds = {},
                          const QString &order_by = QStringLiteral("id"));
    // The same with only `columns` read; the others keep their null value
    // (for long lists that show a few fields of many rows).
    template <class R>
    std::vector<R> select_columns(const QStringList &columns, const QString &where = {}, const QVariantList &binds = {},
                                  const QString &order_by = QStringLiteral("id"));
    template <class R>
    std::optional<R> first(const QString &where = {}, const QVariantList &binds = {},
                           const QString &order_by = QStringLiteral("id"));
    template <class R> void insert(R &record);        // assigns record.id
    template <class R> void update(const R &record);  // by id
    template <class R> void save(R &record) { record.id ? update(record) : insert(record); }
    template <class R> void remove(qint64 id);

    QSqlDatabase &connection() { return db_; }

private:
    // A read statement prepared once per session and run again with new
    // values; where each record column sits in its result is found once too.
    struct Prepared {
        QSqlQuery query;
        std::vector<int> positions;
    };
    // Resets the statement when a read is done with it, so no finished read
    // keeps the file's read lock.
    struct Finish {
        QSqlQuery &q;
        ~Finish() { q.finish(); }
    };
    Prepared &prepared(const QString &sql, const QVariantList &binds);
    // Records of many columns read through SQLite itself: no row cache and no
    // UTF-16 copy of every text. The statement is kept for the session's life
    // and reset after each read; `positions` is worked out when it is prepared.
    // `row` returns whether to go on. False, with nothing run, for values this
    // path does not bind as a QSqlQuery binds them (the caller reads through one).
    using PositionsOf = std::vector<int> (*)(const QStringList &names);
    bool step_kept(const QString &sql, const QVariantList &binds, PositionsOf positions,
                   const std::function<bool(const RowCursor &, const std::vector<int> &)> &row);
    template <class R> void read_rows(const QString &sql, const QVariantList &binds, bool one, std::vector<R> &out);
    template <class R> Prepared &prepared_for(const QString &sql, const QVariantList &binds);

    void begin_if_needed();
    template <class R> QString select_prefix() const;

    QString path_;
    QString connection_name_;
    QSqlDatabase db_;
    bool in_transaction_ = false;
    bool open_ = false;
    mutable QHash<QString, QString> select_cache_;
    struct SqlHash {
        size_t operator()(const QString &s) const noexcept { return qHash(s); }
    };
    std::unordered_map<QString, Prepared, SqlHash> prepared_;  // stable references
    struct Kept;
    struct KeptDeleter {
        void operator()(Kept *k) const;
    };
    std::unordered_map<QString, std::unique_ptr<Kept, KeptDeleter>, SqlHash> kept_;
};

template <class R> QString Session::select_prefix() const {
    // Only the columns the file has: an older file read before its upgrade
    // leaves the missing ones at their null value.
    const QString table = QString::fromLatin1(Table<R>::name);
    auto cached = select_cache_.constFind(table);
    if (cached != select_cache_.constEnd()) return *cached;
    QStringList cols;
    const QSqlRecord present = db_.record(QString::fromLatin1(Table<R>::name));
    for (const auto &c : Table<R>::columns()) {
        if (present.isEmpty() || present.indexOf(c.info.name) >= 0) cols << quote_ident(c.info.name);
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), quote_ident(table));
    select_cache_.insert(table, sql);
    return sql;
}

template <class R> Session::Prepared &Session::prepared_for(const QString &sql, const QVariantList &binds) {
    Prepared &p = prepared(sql, binds);
    if (p.positions.empty()) p.positions = column_positions<R>(p.query.record());
    return p;
}

template <class R> void Session::read_rows(const QString &sql, const QVariantList &binds, bool one, std::vector<R> &out) {
    const bool stepped = step_kept(sql, binds, &column_positions<R>, [&](const RowCursor &row, const std::vector<int> &at) {
        out.push_back(read_record<R>(row, at));
        return !one;
    });
    if (stepped) return;
    Prepared &p = prepared_for<R>(sql, binds);
    const Finish done{p.query};
    while (p.query.next()) {
        out.push_back(read_record<R>(p.query, p.positions));
        if (one) break;
    }
}

template <class R> std::optional<R> Session::get(qint64 id) {
    return first<R>(QStringLiteral("id = ?"), {id});
}

template <class R>
std::vector<R> Session::select(const QString &where, const QVariantList &binds, const QString &order_by) {
    QString sql = select_prefix<R>();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!order_by.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order_by;
    const JsonObject::SharedParses shared;
    const SharedDateTimes shared_dates;
    std::vector<R> out;
    read_rows<R>(sql, binds, false, out);
    return out;
}

template <class R>
std::vector<R> Session::select_columns(const QStringList &columns, const QString &where, const QVariantList &binds,
                                       const QString &order_by) {
    QStringList quoted;
    for (const QString &c : columns) quoted << quote_ident(c);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(quoted.join(QStringLiteral(", ")), quote_ident(QString::fromLatin1(Table<R>::name)));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!order_by.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order_by;
    QSqlQuery q = query(sql, binds);
    std::vector<R> out;
    const std::vector<int> positions = column_positions<R>(q.record());
    while (q.next()) out.push_back(read_record<R>(q, positions));
    return out;
}

template <class R>
std::optional<R> Session::first(const QString &where, const QVariantList &binds, const QString &order_by) {
    QString sql = select_prefix<R>();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!order_by.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order_by;
    sql += QStringLiteral(" LIMIT 1");
    std::vector<R> out;
    read_rows<R>(sql, binds, true, out);
    if (out.empty()) return std::nullopt;
    return std::move(out.front());
}

template <class R> void Session::insert(R &record) {
    QStringList names, marks;
    QVariantList values;
    for (const auto &c : Table<R>::columns()) {
        if (c.info.kind == ColKind::Key && record.id == 0) continue;
        names << quote_ident(c.info.name);
        marks << QStringLiteral("?");
        values << c.get(record);
    }
    QSqlQuery q = exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quote_ident(QString::fromLatin1(Table<R>::name)), names.join(QStringLiteral(", ")),
                                marks.join(QStringLiteral(", "))),
                       values);
    if (record.id == 0) record.id = q.lastInsertId().toLongLong();
}

template <class R> void Session::update(const R &record) {
    QStringList sets;
    QVariantList values;
    for (const auto &c : Table<R>::columns()) {
        if (c.info.kind == ColKind::Key) continue;
        sets << quote_ident(c.info.name) + QStringLiteral(" = ?");
        values << c.get(record);
    }
    values << record.id;
    exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
             .arg(quote_ident(QString::fromLatin1(Table<R>::name)), sets.join(QStringLiteral(", "))),
         values);
}

template <class R> void Session::remove(qint64 id) {
    exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quote_ident(QString::fromLatin1(Table<R>::name))), {id});
}

}  // namespace tarvalo
