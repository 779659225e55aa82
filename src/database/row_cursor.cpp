#include "database/row_cursor.h"

#include "database/session.h"

#include <sqlite3.h>

namespace tarvalo {

bool RowCursor::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

double RowCursor::real(int column) const { return sqlite3_column_double(statement_, column); }

qint64 RowCursor::integer(int column) const { return sqlite3_column_int64(statement_, column); }

QByteArrayView RowCursor::text(int column) const {
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return {bytes, sqlite3_column_bytes(statement_, column)};
}

namespace {
struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

[[noreturn]] void fail(sqlite3 *db) {
    throw DatabaseError(QStringLiteral("Błąd zapytania do bazy danych: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

void bind(sqlite3 *db, sqlite3_stmt *st, int index, const QVariant &v) {
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) fail(db);
}
}  // namespace

void step_rows(sqlite3 *db, const QString &sql, const QVariantList &binds, const std::function<void(const RowCursor &)> &row) {
    Statement s;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.st, nullptr) != SQLITE_OK) fail(db);
    for (int i = 0; i < binds.size(); ++i) bind(db, s.st, i + 1, binds[i]);
    const RowCursor cursor(s.st);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) row(cursor);
    if (rc != SQLITE_DONE) fail(db);
}

}  // namespace tarvalo
