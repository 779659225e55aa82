/*
 * Runs a statement directly through SQLite and lets a callback read each row in place, while the
 * statement stands on it. Binding first tries the rules shared with the session's kept statements
 * and falls back to plain text for other types. Texts are checked for strict UTF-8, so that the
 * quick decoding is used only where it matches SQLite's own UTF-16 reading.
 */
#include "database/row_cursor.h"

#include "database/session.h"
#include "database/sqlite_messages.h"

#include <sqlite3.h>

namespace tarvalo {

bool RowCursor::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

double RowCursor::real(int column) const { return sqlite3_column_double(statement_, column); }

qint64 RowCursor::integer(int column) const { return sqlite3_column_int64(statement_, column); }

// The text is fetched before its length, because fetching may convert the value and the length
// must be that of the UTF-8 form. A null gives an empty view with a null pointer. The view points
// into SQLite's memory and dies with the next step.
QByteArrayView RowCursor::text(int column) const {
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return {bytes, sqlite3_column_bytes(statement_, column)};
}

QVariant RowCursor::value(int column) const {
    // The type is asked before any value is fetched, since a fetch may convert the value and leave
    // its type undefined.
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(statement_, column));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement_, column)), sqlite3_column_bytes(statement_, column));
    default: {
        const QByteArrayView t = text(column);
        if (reads_as_utf8(t)) return QString::fromUtf8(t);
        // SQLite does the decoding here, so its replacement characters appear just as a QSqlQuery
        // shows them. The length comes in bytes: 10 bytes are 5 QChars.
        const auto *wide = static_cast<const QChar *>(sqlite3_column_text16(statement_, column));
        return QString(wide, sqlite3_column_bytes16(statement_, column) / int(sizeof(QChar)));
    }
    }
}

bool reads_as_utf8(QByteArrayView stored) {
    // One pass of strict UTF-8 decoding: no overlong forms, surrogates or
    // values past U+10FFFF, and neither of the two non-characters.
    const auto *p = reinterpret_cast<const unsigned char *>(stored.data());
    const auto *const end = p + stored.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int follow = 0;
        unsigned code = 0, least = 0;
        // The lead byte gives the number of following bytes, its own payload bits and the least
        // code that needs this length.
        if ((lead & 0xE0) == 0xC0) follow = 1, code = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0) follow = 2, code = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0) follow = 3, code = lead & 0x07, least = 0x10000;
        else return false;
        // A sequence cut off by the end is refused before its bytes are read: a three-byte lead
        // with two bytes left gives 2 <= 2.
        if (end - p <= follow) return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // E2 82 AC builds 0x2, 0x82, then 0x20AC, which is at least 0x800 and passes. C0 80 builds
        // 0, below 0x80, and is refused as overlong.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return false;
        p += follow + 1;
    }
    return true;
}

namespace {
// Finalizes the statement on every way out, including an exception from a bind or from the row
// callback.
struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

[[noreturn]] void fail(sqlite3 *db) { throw sqlite_error(db); }

void bind(sqlite3 *db, sqlite3_stmt *st, int index, const QVariant &v) {
    int rc = SQLITE_OK;
    if (!bind_as_query_binds(st, index, v, rc)) {
        // Anything else as its text (dates as ISO text).
        const QByteArray text = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with this block before the
        // statement is stepped.
        rc = sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(db);
}
}  // namespace

DatabaseError sqlite_error(sqlite3 *db) {
    return sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), QString::fromUtf8(sqlite3_errmsg(db)));
}

bool bind_as_query_binds(sqlite3_stmt *st, int index, const QVariant &v, int &rc) {
    const int type = v.typeId();
    // Nulls are caught before the switch because a null QVariant still carries a type and would
    // otherwise be bound as 0 or an empty text.
    if (!v.isValid() || v.isNull() || (type == QMetaType::QString && v.toString().isNull())) {
        rc = sqlite3_bind_null(st, index);
        return true;
    }
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int: rc = sqlite3_bind_int(st, index, v.toInt()); return true;
    // An unsigned int goes as 64 bits, since values above 2147483647 do not fit a signed int.
    case QMetaType::UInt:
    case QMetaType::LongLong: rc = sqlite3_bind_int64(st, index, v.toLongLong()); return true;
    case QMetaType::Double: rc = sqlite3_bind_double(st, index, v.toDouble()); return true;
    case QMetaType::QString: {
        const QString text = v.toString();
        rc = sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        return true;
    }
    default: return false;
    }
}

void step_rows(sqlite3 *db, const QString &sql, const QVariantList &binds, const std::function<void(const RowCursor &)> &row) {
    Statement s;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.st, nullptr) != SQLITE_OK) fail(db);
    // SQLite counts parameters from 1, the list from 0.
    for (int i = 0; i < binds.size(); ++i) bind(db, s.st, i + 1, binds[i]);
    const RowCursor cursor(s.st);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) row(cursor);
    // The loop ends on any code but a row; only SQLITE_DONE means that the result was read to its
    // end.
    if (rc != SQLITE_DONE) fail(db);
}

}  // namespace tarvalo
