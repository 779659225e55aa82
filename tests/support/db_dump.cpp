/*
 * Turns a whole SQLite database into one string through a single session: first each sqlite_master
 * entry with its SQL, then the rows of the tables gathered on that pass. Both queries have a fixed
 * order, so two dumps of unchanged data are equal strings.
 */
#include "support/db_dump.h"

#include <QSqlRecord>
#include <QStringList>

namespace tarvalo::test {

QString database_dump(Session &s) {
    QString out;
    QStringList tables;
    QSqlQuery schema = s.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    while (schema.next()) {
        out += schema.value(0).toString() + QLatin1Char(' ') + schema.value(1).toString() + QLatin1Char(' ') +
               schema.value(2).toString() + QLatin1Char('\n');
        if (schema.value(0).toString() == QLatin1String("table")) tables << schema.value(1).toString();
    }
    for (const QString &table : tables) {
        QSqlQuery q = s.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (q.next()) {
            QString line = table;
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                // NULL is written as a word because toString() would turn it into an empty string
                // and hide a change between the two.
                const QVariant v = q.value(i);
                line += QLatin1Char('|') + rec.fieldName(i) + QLatin1Char('=') +
                        (v.isNull() ? QStringLiteral("NULL") : v.toString());
            }
            out += line + QLatin1Char('\n');
        }
    }
    return out;
}

}  // namespace tarvalo::test
