/*
 * Creates the synchronisation's tables, describes them for the schema check, and makes each
 * non-empty KSeF number unique among invoices. The uniqueness step groups invoices by number,
 * compares their whole content as text, drops plain copies and records real conflicts in
 * ksef_set_aside. Only when no conflict is left does it create the unique index, so the presence
 * of that index also marks the work as finished. The CREATE statements serve both to build the
 * tables and, for the indexes, as the definitions that files are compared with.
 */
#include "database/ksef_tables.h"

#include <QLoggingCategory>
#include <QSqlRecord>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

namespace tarvalo {

bool ksef_tables_complete(Session &s) {
    const QStringList present = s.connection().tables();
    return present.contains(QStringLiteral("ksef_sync_lock")) && present.contains(QStringLiteral("ksef_set_aside")) &&
           present.contains(QStringLiteral("ksef_sync_marks")) && present.contains(QStringLiteral("ksef_offline_invoices")) &&
           s.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                    {QString::fromLatin1(kUniqueKsefNumberIndex)})
                   .toLongLong() > 0;
}

namespace {
// The primary key together with CHECK (id = 1) makes a second row impossible, so an insert fails
// while another holder's row is there.
const char *const kLockTable =
    "CREATE TABLE IF NOT EXISTS ksef_sync_lock (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "holder TEXT NOT NULL, host TEXT, pid INTEGER, started_at TEXT, heartbeat_at TEXT)";
const char *const kSetAsideTable =
    "CREATE TABLE IF NOT EXISTS ksef_set_aside (id INTEGER PRIMARY KEY, ksef_number TEXT NOT NULL, category TEXT, "
    "environment TEXT, kind TEXT NOT NULL, reason TEXT, first_seen TEXT, last_tried TEXT, attempts INTEGER DEFAULT 1)";
// ensure_unique_ksef_numbers names exactly these two columns in its ON CONFLICT clause, and SQLite
// refuses such a statement without a matching unique index.
const char *const kSetAsideIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS ix_ksef_set_aside_number ON ksef_set_aside (ksef_number, kind)";
// Per environment, company and subject type: every document stored in KSeF
// before `complete_until` is here or set aside.
const char *const kMarksTable =
    "CREATE TABLE IF NOT EXISTS ksef_sync_marks (id INTEGER PRIMARY KEY, environment TEXT NOT NULL, "
    "nip TEXT NOT NULL, subject_type TEXT NOT NULL, complete_until TEXT NOT NULL, UNIQUE (environment, nip, subject_type))";
// Sales invoices handed out (printed, saved as PDF) before they had a KSeF number.
const char *const kOfflineTable =
    "CREATE TABLE IF NOT EXISTS ksef_offline_invoices (invoice_id INTEGER PRIMARY KEY, handed_at TEXT NOT NULL)";
// The WHERE clause keeps invoices with an empty or NULL number out of the index, so any number of
// them can exist side by side.
const char *const kUniqueNumberIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS ix_invoices_ksef_number_once ON invoices (ksef_number) WHERE ksef_number <> ''";

// SQLite keeps an index's CREATE text in sqlite_master without IF NOT EXISTS. The words are
// removed here so that a comparison with the stored text can match.
QString as_stored(const char *sql) { return QString::fromLatin1(sql).replace(QStringLiteral(" IF NOT EXISTS "), QStringLiteral(" ")); }
}  // namespace

void describe_ksef_tables(ProgramSchema &schema) {
    // These column lists repeat the CREATE statements by hand. A column added there must be added
    // here too, or the check of a backup file reports it as unknown.
    schema.tables[QStringLiteral("ksef_sync_lock")] = {QStringLiteral("id"), QStringLiteral("holder"), QStringLiteral("host"),
                                                       QStringLiteral("pid"), QStringLiteral("started_at"),
                                                       QStringLiteral("heartbeat_at")};
    schema.tables[QStringLiteral("ksef_set_aside")] = {
        QStringLiteral("id"),     QStringLiteral("ksef_number"), QStringLiteral("category"),   QStringLiteral("environment"),
        QStringLiteral("kind"),   QStringLiteral("reason"),      QStringLiteral("first_seen"), QStringLiteral("last_tried"),
        QStringLiteral("attempts")};
    schema.tables[QStringLiteral("ksef_sync_marks")] = {QStringLiteral("id"), QStringLiteral("environment"), QStringLiteral("nip"),
                                                        QStringLiteral("subject_type"), QStringLiteral("complete_until")};
    schema.tables[QStringLiteral("ksef_offline_invoices")] = {QStringLiteral("invoice_id"), QStringLiteral("handed_at")};
    schema.indexes[QStringLiteral("ix_ksef_set_aside_number")] = as_stored(kSetAsideIndex);
    schema.indexes[QString::fromLatin1(kUniqueKsefNumberIndex)] = as_stored(kUniqueNumberIndex);
}

void create_ksef_tables(Session &s) {
    // One row at most: the synchronisation that works on the file now.
    s.exec(QString::fromLatin1(kLockTable));
    // Each table comes before the index built on it.
    s.exec(QString::fromLatin1(kSetAsideTable));
    s.exec(QString::fromLatin1(kSetAsideIndex));
    s.exec(QString::fromLatin1(kMarksTable));
    s.exec(QString::fromLatin1(kOfflineTable));
}

namespace {

// Every column of the invoice but its id, and its items but theirs, as one
// text: two rows with the same text hold the same invoice.
QString content_sql(Session &s) {
    QStringList columns;
    const QSqlRecord rec = s.connection().record(QStringLiteral("invoices"));
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        // quote() writes NULL as the word NULL, where a bare NULL would turn the whole || chain
        // into NULL. It also keeps NULL apart from an empty text and the number 1 apart from the
        // text '1'. Columns are taken from the file itself, so those of an older file are compared
        // as well.
        if (name != QLatin1String("id")) columns << QStringLiteral("quote(i.\"%1\")").arg(name);
    }
    QStringList item_columns;
    const QSqlRecord items = s.connection().record(QStringLiteral("invoice_items"));
    for (int i = 0; i < items.count(); ++i) {
        const QString name = items.fieldName(i);
        if (name != QLatin1String("id") && name != QLatin1String("invoice_id"))
            item_columns << QStringLiteral("quote(it.\"%1\")").arg(name);
    }
    QString sql = columns.join(QStringLiteral(" || '|' || "));
    if (!item_columns.isEmpty()) {
        // The inner SELECT puts the items in their invoice order before they are joined, so two
        // equal invoices give equal texts even if their items were stored in another order.
        // COALESCE turns the NULL of an invoice without items into an empty text.
        sql += QStringLiteral(" || '#' || COALESCE((SELECT group_concat(%1, ';') FROM "
                              "(SELECT * FROM invoice_items it WHERE it.invoice_id = i.id ORDER BY it.\"index\", it.id) it), '')")
                   .arg(item_columns.join(QStringLiteral(" || '|' || ")));
    }
    return sql;
}

bool has_table(Session &s, const QString &name) { return s.connection().tables().contains(name); }

void drop_copy(Session &s, qint64 kept, qint64 copy) {
    // Invoices that name the copy as their parent are moved to the kept one first; after the
    // DELETE they would point at a missing row. The caller has already made sure that the two are
    // equal.
    s.exec(QStringLiteral("UPDATE invoices SET parent_id = ? WHERE parent_id = ?"), {kept, copy});
    s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {copy});
    if (has_table(s, QStringLiteral("invoice_payment_breakdowns")))
        s.exec(QStringLiteral("DELETE FROM invoice_payment_breakdowns WHERE invoice_id = ?"), {copy});
    s.exec(QStringLiteral("DELETE FROM invoices WHERE id = ?"), {copy});
}

// Rows of other tables (payments and the like) that name the invoice: a copy
// with any of them is one the user worked on, not a plain second download.
bool referenced_elsewhere(Session &s, qint64 id) {
    for (const QString &table : s.connection().tables()) {
        if (table == QLatin1String("invoices") || table == QLatin1String("invoice_items") ||
            table == QLatin1String("invoice_payment_breakdowns"))
            continue;
        // Any table with an invoice_id column is found by looking at the file, so a table added
        // later is covered without a change here.
        if (s.connection().record(table).indexOf(QStringLiteral("invoice_id")) < 0) continue;
        if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE invoice_id = ?").arg(table), {id}).toLongLong() > 0)
            return true;
    }
    return false;
}

}  // namespace

bool ensure_unique_ksef_numbers(Session &s) {
    if (!has_table(s, QStringLiteral("invoices"))) return false;
    if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                 {QString::fromLatin1(kUniqueKsefNumberIndex)})
            .toLongLong() > 0)
        return true;
    // Only numbers held by more than one invoice are collected, and the block closes the query
    // before tables are created or rows deleted.
    QStringList numbers;
    {
        QSqlQuery q = s.query(QStringLiteral("SELECT ksef_number FROM invoices WHERE ksef_number <> '' "
                                             "GROUP BY ksef_number HAVING COUNT(*) > 1"));
        while (q.next()) numbers << q.value(0).toString();
    }
    bool left = false;
    if (!numbers.isEmpty()) {
        // The conflicts found below are written to ksef_set_aside, which an older file may not
        // have yet.
        create_ksef_tables(s);
        const QString content = content_sql(s);
        for (const QString &number : numbers) {
            QList<QPair<qint64, QString>> rows;
            QSqlQuery q = s.query(QStringLiteral("SELECT i.id, %1 FROM invoices i WHERE i.ksef_number = ? ORDER BY i.id").arg(content),
                                  {number});
            while (q.next()) rows << qMakePair(q.value(0).toLongLong(), q.value(1).toString());
            // The rows are already in memory; the query is closed before drop_copy deletes from
            // the same table.
            q.finish();
            QList<qint64> differing;
            // The lowest id is the one kept, and every other row is compared with it alone. With
            // ids 4, 7 and 9, where 7 equals 4 and 9 differs, 7 is dropped and the conflict lists
            // 4 and 9. An equal copy that has a payment, say, also counts as differing.
            for (int i = 1; i < rows.size(); ++i) {
                if (rows[i].second == rows[0].second && !referenced_elsewhere(s, rows[i].first)) drop_copy(s, rows[0].first, rows[i].first);
                else differing << rows[i].first;
            }
            if (differing.isEmpty()) {
                qCInfo(lcDatabase).noquote() << QStringLiteral("Scalono powtórzone zapisy faktury KSeF %1.").arg(number);
                continue;
            }
            left = true;
            QStringList ids{QString::number(rows[0].first)};
            for (qint64 id : differing) ids << QString::number(id);
            const QString reason = QStringLiteral("Numer KSeF zapisany przy kilku różnych fakturach (identyfikatory: %1); "
                                                  "zostaw jedną, a pozostałe usuń.")
                                       .arg(ids.join(QStringLiteral(", ")));
            // A later run that meets the same conflict updates its reason and adds no second row.
            s.exec(QStringLiteral("INSERT INTO ksef_set_aside (ksef_number, kind, reason) VALUES (?, 'duplicate', ?) "
                                  "ON CONFLICT (ksef_number, kind) DO UPDATE SET reason = excluded.reason"),
                   {number, reason});
            qCWarning(lcDatabase).noquote() << reason << number;
        }
    }
    // Creating the unique index would fail while a number still repeats. Plain copies have been
    // merged even when this returns false.
    if (left) return false;
    s.exec(QString::fromLatin1(kUniqueNumberIndex));
    // Nothing is left to resolve.
    if (has_table(s, QStringLiteral("ksef_set_aside"))) s.exec(QStringLiteral("DELETE FROM ksef_set_aside WHERE kind = 'duplicate'"));
    return true;
}

}  // namespace tarvalo
