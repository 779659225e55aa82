/*
 * Keeps payment rows and the paid totals stored on their invoice in step. Adding, removing and
 * replacing rows all change the payments table first and then recompute the totals from it, so the
 * order matters. Rows flagged from_editor belong to the invoice's editor and are replaced as a
 * set; the others survive an edit. The last function builds such rows for older files from the
 * amounts stored on the invoices.
 */
#include "settlements/payments.h"

#include "invoicing/invoice_save.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tarvalo {

namespace {
// The id settles the order of payments made on the same day.
const QString kOrder = QStringLiteral("payment_date, id");
}  // namespace

std::vector<Payment> payments_of(Session &s, qint64 invoice_id) {
    return s.select<Payment>(QStringLiteral("invoice_id = ?"), {invoice_id}, kOrder);
}

std::vector<Payment> payments_of(Session &s, const QList<qint64> &invoice_ids) {
    if (invoice_ids.isEmpty()) return {};
    QStringList marks;
    QVariantList binds;
    // One placeholder per id, so three ids give "?,?,?" and the values themselves are bound, not
    // written into the SQL.
    for (qint64 id : invoice_ids) {
        marks << QStringLiteral("?");
        binds << id;
    }
    return s.select<Payment>(QStringLiteral("invoice_id IN (%1)").arg(marks.join(QLatin1Char(','))), binds, kOrder);
}

// To the grosz, as payments are booked: 40.50 and 59.51 make 100.01, not 100.00999.
void refresh_paid_totals(Session &s, qint64 invoice_id) {
    // With no rows left the sum is NULL and becomes 0.0, while the latest date stays NULL and so
    // clears paid_date.
    s.exec(QStringLiteral("UPDATE invoices SET "
                          "paid_amount = COALESCE((SELECT ROUND(SUM(amount), 2) FROM payments WHERE invoice_id = ?), 0.0), "
                          "paid_date = (SELECT MAX(payment_date) FROM payments WHERE invoice_id = ?) "
                          "WHERE id = ?"),
           {invoice_id, invoice_id, invoice_id});
}

void set_paid_flag(Session &s, qint64 invoice_id, bool paid) {
    s.exec(QStringLiteral("UPDATE invoices SET is_paid = ? WHERE id = ?"), {paid, invoice_id});
}

void add_payment(Session &s, Payment &p) {
    s.insert(p);
    refresh_paid_totals(s, p.invoice_id.value_or(0));
}

std::optional<Payment> remove_payment(Session &s, qint64 payment_id) {
    // Read before the delete, since the invoice id is needed for the totals afterwards and the row
    // is the return value.
    const std::optional<Payment> p = s.get<Payment>(payment_id);
    if (!p) return std::nullopt;
    if (p->from_editor) {
        throw PaymentRowError(QStringLiteral("Tę wpłatę zapisano na fakturze (zakładka Płatności). "
                                             "Zmień ją w edycji faktury."));
    }
    s.exec(QStringLiteral("DELETE FROM payments WHERE id = ?"), {payment_id});
    refresh_paid_totals(s, p->invoice_id.value_or(0));
    return p;
}

// Takes the rows by value, so the ids and flags set below do not reach the caller's copies. An
// empty list just removes the editor's rows, and the totals are still refreshed.
void replace_editor_payments(Session &s, qint64 invoice_id, std::vector<Payment> rows) {
    s.exec(QStringLiteral("DELETE FROM payments WHERE invoice_id = ? AND from_editor = 1"), {invoice_id});
    for (Payment &p : rows) {
        p.id = 0;
        p.invoice_id = invoice_id;
        p.from_editor = true;
        s.insert(p);
    }
    refresh_paid_totals(s, invoice_id);
}

double payments_kept_by_edit(Session &s, qint64 invoice_id) {
    // A NULL flag counts as not the editor's, matching the delete in replace_editor_payments,
    // which leaves such rows alone.
    return s.scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0.0) FROM payments "
                                   "WHERE invoice_id = ? AND COALESCE(from_editor, 0) = 0"),
                    {invoice_id})
        .toDouble();
}

// To be run once per file: it does not look for rows already in payments, so a second run would
// add them again.
void fill_payments_from_paid_amounts(Session &s) {
    const QStringList tables = s.connection().tables();
    if (!tables.contains(QStringLiteral("invoices"))) return;
    const QSqlRecord columns = s.connection().record(QStringLiteral("invoices"));
    for (const char *needed : {"paid_amount", "paid_date", "payment_method", "total_gross", "date_issue"}) {
        if (columns.indexOf(QLatin1String(needed)) < 0) return;  // nothing was ever paid in such a file
    }
    const bool parts = tables.contains(QStringLiteral("invoice_payment_breakdowns"));

    // The methods, told apart as saving told them apart: few distinct labels, so
    // the rule is applied to each label once and the rows are moved in SQL.
    s.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS upgrade_method_kinds (name TEXT PRIMARY KEY, kind INTEGER)"));
    // Clears labels left in the table by an earlier run on this connection, which would clash with
    // the primary key.
    s.exec(QStringLiteral("DELETE FROM temp.upgrade_method_kinds"));
    QStringList labels;
    {
        // UNION and DISTINCT give each label once, as the primary key requires. The enclosing
        // block ends the query before the temporary table is filled and dropped, because an open
        // read can block a DROP TABLE in SQLite.
        QSqlQuery q = s.query(parts ? QStringLiteral("SELECT payment_method FROM invoices WHERE paid_amount <> 0 "
                                                     "UNION SELECT payment_method FROM invoice_payment_breakdowns")
                                    : QStringLiteral("SELECT DISTINCT payment_method FROM invoices WHERE paid_amount <> 0"));
        while (q.next()) {
            if (!q.value(0).isNull()) labels << q.value(0).toString();
        }
    }
    for (const QString &label : labels) {
        // The mixed test comes first, so a label that also matches an immediate method is still
        // split by its parts. Kind 0 is not stored; the lookup then finds NULL and falls to ELSE
        // 0.0.
        const int kind = label.toLower().contains(QLatin1String("mieszana")) ? 2
                         : is_immediate_payment_method(label)              ? 1
                                                                           : 0;
        if (kind) s.exec(QStringLiteral("INSERT INTO temp.upgrade_method_kinds (name, kind) VALUES (?, ?)"), {label, kind});
    }
    // What the invoice's own rows paid at once (the whole gross of a cash
    // invoice, the cash parts of a mixed one); never more than was paid.
    const QString at_once =
        QStringLiteral("CASE (SELECT kind FROM temp.upgrade_method_kinds WHERE name = i.payment_method) "
                       "WHEN 1 THEN COALESCE(i.total_gross, 0.0) "
                       "WHEN 2 THEN %1 ELSE 0.0 END")
            .arg(parts ? QStringLiteral("COALESCE((SELECT SUM(b.amount) FROM invoice_payment_breakdowns b "
                                        "JOIN temp.upgrade_method_kinds k ON k.name = b.payment_method AND k.kind = 1 "
                                        "WHERE b.invoice_id = i.id), 0.0)")
                       : QStringLiteral("0.0"));
    // Splits each paid amount into the editor's part and the rest. A mixed invoice with 100 paid
    // and 40 in cash parts gives 40 and 60; a cash invoice of 123 gross with 100 paid gives 100
    // and 0. A negative paid amount goes wholly to the rest.
    const QString split =
        QStringLiteral("SELECT id, COALESCE(paid_date, date_issue) AS day, payment_method, paid_amount, "
                       "CASE WHEN paid_amount > 0 THEN MAX(0.0, MIN(paid_amount, at_once)) ELSE 0.0 END AS editor "
                       "FROM (SELECT i.id, i.paid_amount, i.paid_date, i.date_issue, i.payment_method, %1 AS at_once "
                       "FROM invoices i WHERE i.paid_amount <> 0)")
            .arg(at_once);
    // Marked as the editor's, so the next replace_editor_payments removes this row instead of
    // adding to it.
    s.exec(QStringLiteral("INSERT INTO payments (invoice_id, payment_date, amount, method, note, from_editor) "
                          "SELECT id, day, editor, payment_method, NULL, 1 FROM (%1) WHERE editor <> 0 ORDER BY id")
               .arg(split));
    // The remainder gets no method. Since the split reads only the invoices, the rows inserted
    // just before do not affect it, and the two amounts add up to paid_amount.
    s.exec(QStringLiteral("INSERT INTO payments (invoice_id, payment_date, amount, method, note, from_editor) "
                          "SELECT id, day, paid_amount - editor, NULL, NULL, 0 FROM (%1) "
                          "WHERE editor <> paid_amount ORDER BY id")
               .arg(split));
    s.exec(QStringLiteral("DROP TABLE temp.upgrade_method_kinds"));
}

}  // namespace tarvalo
