#include "logic/jpk_v7_cash.h"

#include "database/relations.h"
#include "database/row_cursor.h"

#include <algorithm>

namespace tarvalo {

namespace {
QString day_text(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QDate delivery_day(const Invoice &inv) { return (inv.date_sale.isValid() ? inv.date_sale : inv.date_issue).date(); }
}  // namespace

std::unordered_map<qint64, double> cash_shares(const CashThread &t, const QDate &from, const QDate &to,
                                               const std::function<double(const JpkDocument &)> &gross) {
    // Events in day order: each payment, then (for a buyer without a VAT number)
    // day 180, when what is still unpaid falls due whatever comes later.
    struct Event {
        QDate day;
        double amount = 0.0;
        bool due_in_full = false;
    };
    std::vector<Event> events;
    for (const CashPayment &p : t.payments) events.push_back({p.day, p.amount, false});
    const QDate day180 = delivery_day(t.root->invoice).addDays(180);
    if (t.day_180) events.push_back({day180, 0.0, true});
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.day != b.day ? a.day < b.day : (!a.due_in_full && b.due_in_full);
    });

    std::vector<const JpkDocument *> docs{t.root};
    docs.insert(docs.end(), t.corrections.begin(), t.corrections.end());
    // What each document has reported so far, as a share of its amounts, and
    // at the start of the month.
    std::unordered_map<qint64, double> reported, at_start;
    double paid = 0.0;     // the payments so far
    double counted = 0.0;  // what of them the reports stand for
    bool due = false;      // day 180 has passed: the whole is reported
    bool started = false;
    for (const Event &e : events) {
        if (e.day >= to) break;
        if (!started && e.day >= from) {
            at_start = reported;
            started = true;
        }
        // The thread as it stands that day: its invoice and the corrections issued by then.
        double state_gross = 0.0;
        std::vector<const JpkDocument *> state;
        for (const JpkDocument *d : docs) {
            if (d != t.root && d->invoice.date_issue.date() > e.day) continue;
            state.push_back(d);
            state_gross += gross(*d);
        }
        double next = counted;
        if (e.due_in_full) {
            next = std::max(counted, state_gross);
            due = true;
        } else {
            paid += e.amount;
            // A payment adds up to what is owed (an overpayment reports nothing);
            // a refund takes back down to what stays paid. After day 180 only
            // refunds change what was reported.
            if (e.amount > 0 && !due) next = std::max(counted, std::min(paid, state_gross));
            else if (e.amount < 0) next = std::min(counted, std::max(0.0, paid));
        }
        if (next == counted) continue;
        counted = next;
        // Every document of that state then stands reported at the share paid.
        const double share = state_gross > 0.0 ? std::clamp(counted / state_gross, 0.0, 1.0) : 1.0;
        for (const JpkDocument *d : state) reported[d->invoice.id] = share;
    }
    if (!started) at_start = reported;
    std::unordered_map<qint64, double> out;
    for (const JpkDocument *d : docs) {
        const qint64 id = d->invoice.id;
        const double before = at_start.contains(id) ? at_start.at(id) : 0.0;
        const double now = reported.contains(id) ? reported.at(id) : 0.0;
        if (now != before) out[id] = now - before;
    }
    return out;
}

QString cash_thread_ids_sql() {
    // The sales touched this month (a payment received, or day 180 reached),
    // walked up to their invoices and down again to every correction.
    static const QString sql = QStringLiteral(
        "WITH RECURSIVE hit(id) AS ("
        "SELECT invoice_id FROM payments WHERE payment_date >= ? AND payment_date < ? "
        "UNION SELECT id FROM invoices WHERE is_cash_accounting = 1 AND type <> 'KOREKTA' "
        "AND COALESCE(date_sale, date_issue) >= ? AND COALESCE(date_sale, date_issue) < ?), "
        "up(id, parent) AS (SELECT i.id, i.parent_id FROM invoices i WHERE i.id IN (SELECT id FROM hit) "
        "UNION SELECT i.id, i.parent_id FROM invoices i JOIN up ON i.id = up.parent), "
        "down(id) AS (SELECT i.id FROM invoices i WHERE i.id IN (SELECT id FROM up WHERE parent IS NULL) "
        "AND +i.category = 'SALES' AND +i.is_cash_accounting = 1 AND +i.type <> 'KOREKTA' "
        "UNION SELECT i.id FROM invoices i JOIN down ON i.parent_id = down.id) "
        "SELECT id FROM down");
    return sql;
}

QVariantList cash_thread_ids_binds(const QDate &from, const QDate &to) {
    return {day_text(from), day_text(to), day_text(from.addDays(-180)), day_text(to.addDays(-180))};
}

std::unordered_map<qint64, std::vector<CashPayment>> load_cash_payments(Session &s, const std::vector<qint64> &ids,
                                                                         const QDate &to) {
    std::unordered_map<qint64, std::vector<CashPayment>> out;
    if (ids.empty()) return out;
    s.each_row(QStringLiteral("SELECT invoice_id, substr(payment_date, 1, 10), amount FROM payments "
                              "WHERE invoice_id %1 AND payment_date < ? ORDER BY payment_date, id")
                   .arg(kIdsIn),
               {id_list(ids), day_text(to)}, [&](const RowCursor &row) {
                   const QDate day = QDate::fromString(QString::fromUtf8(row.text(1)), Qt::ISODate);
                   if (!day.isValid()) return;
                   out[row.integer(0)].push_back({day, row.real(2)});
               });
    return out;
}

}  // namespace tarvalo
