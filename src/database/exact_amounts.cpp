/*
 * Brings stored amounts to whole grosze and fills in the net values, gross prices and rate kinds
 * that are still lacking. Each step reads its table, works out the new values in memory, gathers
 * the rows that would change, and passes them to one shared UPDATE helper. Because a row already
 * in its final form is not gathered, a repeated run finds little or nothing to write. The steps
 * share only the session, and a failed UPDATE throws, so the steps after it do not run.
 */
#include "database/exact_amounts.h"

#include "database/row_cursor.h"
#include "logic/invoice_amounts.h"
#include "logic/money.h"
#include "logic/rate_kind.h"

#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace tarvalo {

namespace {
// The values stand in the order of the UPDATE's placeholders, without the id.
struct Change {
    qint64 id;
    QVariantList values;
};

// Runs `sql` (its last placeholder the row id) for every change.
void apply(Session &s, const QString &sql, const std::vector<Change> &changes) {
    if (changes.empty()) return;
    QSqlQuery q(s.connection());
    q.prepare(sql);
    for (const Change &c : changes) {
        for (int i = 0; i < c.values.size(); ++i) q.bindValue(i, c.values[i]);
        // Positions count from 0, so with three values the id is bound at 3, the last placeholder.
        // A statement whose WHERE id = ? is not last would get the wrong values.
        q.bindValue(int(c.values.size()), c.id);
        if (!q.exec()) throw DatabaseError(q.lastError().text());
    }
}

QVariant grosze_of(const RowCursor &r, int column) {
    // An amount never entered stays NULL and does not turn into 0; 12.3456 becomes 12.35.
    if (r.is_null(column)) return QVariant();
    return Money::from_double(r.real(column)).to_double();
}

bool differs(const RowCursor &r, int column, const QVariant &v) {
    if (r.is_null(column)) return !v.isNull();
    // The comparison has no tolerance: a stored 12.3000001 counts as changed once it is rounded to
    // 12.30.
    return v.isNull() || r.real(column) != v.toDouble();
}

QString text_of(const RowCursor &r, int column) {
    const QByteArrayView t = r.text(column);
    return QString::fromUtf8(t.data(), t.size());
}

void round_invoices(Session &s) {
    // Changes are collected first and written after each_row has returned, so the table is not
    // updated while its rows are still being read. The other steps do the same.
    std::vector<Change> changes;
    s.each_row(QStringLiteral("SELECT id, total_net, total_gross, paid_amount FROM invoices"), {},
               [&](const RowCursor &r) {
                   QVariantList v{grosze_of(r, 1), grosze_of(r, 2), grosze_of(r, 3)};
                   if (differs(r, 1, v[0]) || differs(r, 2, v[1]) || differs(r, 3, v[2]))
                       changes.push_back({r.integer(0), v});
               });
    apply(s, QStringLiteral("UPDATE invoices SET total_net = ?, total_gross = ?, paid_amount = ? WHERE id = ?"), changes);
}

// The amount column of `table`: payment parts and dated payments.
void round_amounts(Session &s, const QString &table) {
    std::vector<Change> changes;
    s.each_row(QStringLiteral("SELECT id, amount FROM %1").arg(table), {}, [&](const RowCursor &r) {
        const QVariant v = grosze_of(r, 1);
        if (differs(r, 1, v)) changes.push_back({r.integer(0), {v}});
    });
    apply(s, QStringLiteral("UPDATE %1 SET amount = ? WHERE id = ?").arg(table), changes);
}

// A line's net value was quantity × net price; a gross-priced line's gross
// price was its gross value over its quantity, kept to the places a price has.
void complete_items(Session &s) {
    std::vector<Change> changes;
    s.each_row(QStringLiteral("SELECT it.id, it.quantity, it.net_price, it.gross_value, it.net_value, it.gross_price, "
                              "it.vat_rate_kind, it.vat_rate_name, it.vat_rate, it.pkwiu, "
                              "upper(COALESCE(i.price_type, 'NET')) = 'GROSS' "
                              "FROM invoice_items it LEFT JOIN invoices i ON i.id = it.invoice_id"),
               {}, [&](const RowCursor &r) {
                   const double quantity = r.is_null(1) ? 0.0 : r.real(1);
                   const double gross_value = r.real(3);
                   AmountLine line;
                   line.quantity = quantity;
                   line.price = r.real(2);
                   // A net value already stored is kept as it is; only a missing one is computed
                   // from quantity and net price. A missing quantity counts as 0.
                   const QVariant net = r.is_null(4) ? QVariant(compute_invoice_amounts({line}, Pricing::Net).net.to_double())
                                                     : QVariant(r.real(4));
                   const QVariant gross = Money::from_double(gross_value).to_double();
                   QVariant gross_price = r.is_null(5) ? QVariant() : QVariant(r.real(5));
                   // Filled only when missing, and only on a gross-priced invoice. A gross value
                   // of 100 over a quantity of 4 gives 25; a zero quantity would divide by zero,
                   // so the price stays NULL. An item without an invoice counts as net-priced
                   // through the COALESCE in the query.
                   if (gross_price.isNull() && r.integer(10) != 0 && quantity != 0.0)
                       gross_price = round_money(gross_value / quantity, kPricePlaces);
                   QString kind = text_of(r, 6);
                   // A recognised code is left alone; otherwise the kind is derived from the
                   // rate's name, its value and the line's PKWiU.
                   if (!rate_kind_from_code(kind))
                       kind = rate_kind_code(legacy_rate_kind(text_of(r, 7), r.is_null(8) ? 0.0 : r.real(8), text_of(r, 9)));
                   // The UPDATE writes all four columns, so one difference is enough to gather the
                   // row, and the unchanged values are written back as read.
                   if (r.is_null(4) || differs(r, 3, gross) || gross_price.isNull() != r.is_null(5) || kind != text_of(r, 6))
                       changes.push_back({r.integer(0), {net, gross, gross_price, kind}});
               });
    apply(s,
          QStringLiteral("UPDATE invoice_items SET net_value = ?, gross_value = ?, gross_price = ?, vat_rate_kind = ? "
                         "WHERE id = ?"),
          changes);
}

void kind_rates(Session &s) {
    std::vector<Change> changes;
    s.each_row(QStringLiteral("SELECT id, name, rate, kind FROM vat_rates"), {}, [&](const RowCursor &r) {
        if (rate_kind_from_code(text_of(r, 3))) return;
        const RateKind k = legacy_rate_kind(text_of(r, 1), r.is_null(2) ? 0.0 : r.real(2));
        changes.push_back({r.integer(0), {rate_kind_code(k)}});
    });
    apply(s, QStringLiteral("UPDATE vat_rates SET kind = ? WHERE id = ?"), changes);
}
}  // namespace

void upgrade_exact_amounts(Session &s) {
    round_invoices(s);
    round_amounts(s, QStringLiteral("invoice_payment_breakdowns"));
    round_amounts(s, QStringLiteral("payments"));
    complete_items(s);
    kind_rates(s);
}

}  // namespace tarvalo
