#pragma once
// The floor of a screen: the rows it shows read straight through the SQLite C
// API (every column of every row fetched), with no program code in between.
#include <QString>
#include <QVariantList>

namespace bench {

struct Query {
    QString sql;
    QVariantList binds;
};

// Milliseconds to prepare, bind and step through every query on a read-only
// connection opened (and closed) within the time, as a screen opens its session.
double read_rows_ms(const QString &db_path, const std::vector<Query> &queries, long long *rows = nullptr);

// The same with every value taken in the form it is stored in (a number as a
// number, not printed as text), as a reader that sums the rows takes them.
double read_values_ms(const QString &db_path, const std::vector<Query> &queries, long long *rows = nullptr);

// The first column of the first row, as text (empty without a row).
QString scalar_text(const QString &db_path, const Query &query);

}  // namespace bench
