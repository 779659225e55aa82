#pragma once
// Many rows of one record type written through one prepared statement, in the
// session's transaction: what Session::insert does per row (the same columns
// and values from the record's column list) without preparing it anew.
#include "database/session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace tarvalo {

template <class R> class BulkInsert {
public:
    explicit BulkInsert(Session &s) : query_(s.connection()) {
        s.begin_write();
        QStringList names, marks;
        for (const auto &c : Table<R>::columns()) {
            if (c.info.kind == ColKind::Key) continue;
            names << quote_ident(c.info.name);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quote_ident(QString::fromLatin1(Table<R>::name)), names.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")));
        if (!query_.prepare(sql)) fail();
    }

    // Writes the record and assigns its id.
    void insert(R &record) {
        int i = 0;
        for (const auto &c : Table<R>::columns()) {
            if (c.info.kind == ColKind::Key) continue;
            query_.bindValue(i++, c.get(record));
        }
        if (!query_.exec()) fail();
        record.id = query_.lastInsertId().toLongLong();
    }

private:
    [[noreturn]] void fail() const {
        QString text = query_.lastError().databaseText();
        if (text.isEmpty()) text = query_.lastError().text();
        throw DatabaseError(QStringLiteral("Błąd zapytania do bazy danych: %1").arg(text));
    }

    QSqlQuery query_;
};

}  // namespace tarvalo
