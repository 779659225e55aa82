/*
 * Gathers what is needed to build the documents of a batch of invoices: lines, payment parts, the
 * contractor and, for corrections, the corrected invoice's data. It first collects the ids, then
 * reads each kind of row for the whole batch at once, and finally deals the rows out to the
 * invoices. Parents are read before the lines because their issue date decides whether their lines
 * are needed too.
 */
#include "ksef/invoice_sources.h"

#include "database/relations.h"
#include "database/values.h"

#include <QSqlQuery>
#include <unordered_map>
#include <unordered_set>

namespace tarvalo::ksef {

namespace {
// Each id once, in first-seen order.
class IdSet {
public:
    // Zero and negative ids are skipped, as is a repeated one: adding 5, 0, 5, 7 leaves 5, 7.
    void add(qint64 id) {
        if (id > 0 && seen_.insert(id).second) ids_.push_back(id);
    }
    bool empty() const { return ids_.empty(); }
    QString json() const { return id_list(ids_); }

private:
    std::vector<qint64> ids_;
    std::unordered_set<qint64> seen_;
};

// Reads the rows of all owners at once and groups them by invoice. An invoice without rows gets no
// entry, and an empty set skips the query.
template <class R> std::unordered_map<qint64, std::vector<R>> children_by_invoice(Session &s, const IdSet &owners) {
    std::unordered_map<qint64, std::vector<R>> out;
    if (owners.empty()) return out;
    // Each invoice's rows in stored order (by id), as read one by one; in
    // index order, so nothing is sorted.
    for (R &r : s.select<R>(QStringLiteral("invoice_id ") + kIdsIn, {owners.json()}, QStringLiteral("invoice_id, id")))
        out[r.invoice_id.value_or(0)].push_back(std::move(r));
    return out;
}

// Returns a copy, since several results may need the same rows, such as two corrections of one
// invoice. No entry means an empty list.
template <class R> std::vector<R> rows_of(const std::unordered_map<qint64, std::vector<R>> &by_invoice, qint64 id) {
    const auto it = by_invoice.find(id);
    return it == by_invoice.end() ? std::vector<R>() : it->second;
}

struct ParentRow {
    QDateTime date_issue;
    double total_gross = 0.0;
};
}  // namespace

// The batch version returns one result per invoice, so front() exists.
InvoiceSources load_invoice_sources(Session &session, const Invoice &invoice) {
    std::vector<InvoiceSources> one = load_invoice_sources(session, std::vector<Invoice>{invoice});
    return std::move(one.front());
}

// Takes the invoices by value because each is moved into its result. Results keep the order of the
// input.
std::vector<InvoiceSources> load_invoice_sources(Session &s, std::vector<Invoice> invoices) {
    IdSet owners, contractors, parents;
    for (const Invoice &inv : invoices) {
        owners.add(inv.id);
        if (inv.contractor_id) contractors.add(*inv.contractor_id);
        if (inv.parent_id) parents.add(*inv.parent_id);
    }

    std::unordered_map<qint64, ParentRow> parent_rows;
    if (!parents.empty()) {
        QSqlQuery q = s.query(QStringLiteral("SELECT id, date_issue, total_gross FROM invoices WHERE id ") + kIdsIn,
                              {parents.json()});
        while (q.next()) parent_rows[q.value(0).toLongLong()] = {datetime_from_db(q.value(1)), q.value(2).toDouble()};
    }
    // A correction's document needs the lines of the invoice it corrects.
    for (const Invoice &inv : invoices) {
        // Must run before the child rows are read. Correction 9 of invoice 4 puts 4 among the
        // owners, so one read brings the lines of both.
        if (inv.type != InvoiceType::KOREKTA || !inv.parent_id) continue;
        const auto p = parent_rows.find(*inv.parent_id);
        if (p != parent_rows.end() && p->second.date_issue.isValid()) owners.add(*inv.parent_id);
    }

    const auto items = children_by_invoice<InvoiceItem>(s, owners);
    const auto parts = children_by_invoice<InvoicePaymentBreakdown>(s, owners);
    std::unordered_map<qint64, Contractor> contractor_rows;
    if (!contractors.empty()) {
        for (Contractor &c : s.select<Contractor>(QStringLiteral("id ") + kIdsIn, {contractors.json()}))
            contractor_rows.emplace(c.id, std::move(c));
    }

    std::vector<InvoiceSources> out;
    out.reserve(invoices.size());
    for (Invoice &inv : invoices) {
        InvoiceSources src;
        // An invoice with id 0 was never added to the owners, so its lists stay empty.
        if (inv.id) {
            src.items = rows_of(items, inv.id);
            src.payment_breakdowns = rows_of(parts, inv.id);
        }
        if (inv.contractor_id) {
            const auto c = contractor_rows.find(*inv.contractor_id);
            if (c != contractor_rows.end()) src.contractor = c->second;
        }
        if (inv.parent_id) {
            const auto p = parent_rows.find(*inv.parent_id);
            if (p != parent_rows.end()) src.parent_date_issue = p->second.date_issue;
            // The same condition that made the parent an owner above. Other invoices with a parent
            // get only its issue date.
            if (inv.type == InvoiceType::KOREKTA && src.parent_date_issue.isValid()) {
                src.parent_items = rows_of(items, *inv.parent_id);
                src.parent_total_gross = p->second.total_gross;
            }
        }
        // Comes last, because inv is read up to here and is left moved-from.
        src.invoice = std::move(inv);
        out.push_back(std::move(src));
    }
    return out;
}

}  // namespace tarvalo::ksef
