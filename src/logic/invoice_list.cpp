/*
 * Reads the invoices of one category and date range in two ways that share one SQL condition and
 * so list the same rows. load_invoice_list holds whole documents and joins their contractors and
 * payment parts in memory by id; each_shown_invoice runs through a narrow query and hands rows on
 * slice by slice. Both let fill_amounts set the amounts once the rows are gathered, since it looks
 * up the corrected invoices of all given rows together. The text functions at the end work on a
 * loaded invoice alone and query nothing.
 */
#include "logic/invoice_list.h"

#include "database/relations.h"

#include <QHash>
#include <QSqlRecord>

namespace tarvalo {

namespace {
// Year first and zero-padded, so that comparing the texts in SQL compares the dates.
QString day_start(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The rows' list amounts: their totals, less those of the corrected invoice for
// a correction (its parent read with the others in one query).
template <class Row> void fill_amounts(Session &s, std::vector<Row> &rows) {
    // Two corrections of one invoice list its id twice; the hash below still holds it once.
    std::vector<qint64> parents;
    for (const Row &r : rows) {
        if (r.invoice.type == InvoiceType::KOREKTA && r.invoice.parent_id) parents.push_back(*r.invoice.parent_id);
    }
    QHash<qint64, ListedAmounts> before;
    if (!parents.empty()) {
        for (const Invoice &p : s.select_columns<Invoice>(
                 {QStringLiteral("id"), QStringLiteral("total_net"), QStringLiteral("total_gross")},
                 QStringLiteral("id ") + kIdsIn, {id_list(parents)})) {
            before.insert(p.id, {p.total_net.value_or(0.0), p.total_gross.value_or(0.0)});
        }
    }
    for (Row &r : rows) {
        r.amounts = {r.invoice.total_net.value_or(0.0), r.invoice.total_gross.value_or(0.0)};
        if (r.invoice.type != InvoiceType::KOREKTA || !r.invoice.parent_id) continue;
        const auto it = before.constFind(*r.invoice.parent_id);
        // A correction whose parent is not found keeps its own full totals. Otherwise the parent's
        // come off: 615.00 after the change less 1230.00 before it shows as -615.00.
        if (it == before.constEnd()) continue;
        r.amounts.net -= it->net;
        r.amounts.gross -= it->gross;
    }
}
}  // namespace

// The binds stand in the order of the question marks, so a change to one needs the same change to
// the other. The test for a NULL type is needed because NULL NOT IN (...) is not true in SQL and
// would drop invoices stored without a type. Callers also put the condition into subqueries, each
// time with the full set of binds.
InvoiceListFilter invoice_list_filter(InvoiceCategory category, const QDate &from, const QDate &to) {
    // Stored moments are texts starting "yyyy-MM-dd", so "from the day's start
    // to before the next day" covers every stored form of the last day too
    // (with or without seconds, fractions or a "T").
    return {QStringLiteral("category = ? AND date_issue >= ? AND date_issue < ? "
                           "AND (type IS NULL OR type NOT IN (?, ?))"),
            {enum_name(category), day_start(from), day_start(to.addDays(1)), enum_name(InvoiceType::PODATEK),
             enum_name(InvoiceType::INNE)}};
}

std::vector<ListedInvoice> load_invoice_list(Session &s, InvoiceCategory category, const QDate &from,
                                             const QDate &to) {
    const InvoiceListFilter f = invoice_list_filter(category, from, to);
    std::vector<Invoice> invoices = s.select<Invoice>(f.where, f.binds, QStringLiteral("id DESC"));
    if (invoices.empty()) return {};

    // The children of the same rows, each in one query over the same condition.
    QHash<qint64, Contractor> contractors;
    // The condition is repeated as a subquery, so the number of bound values stays the same
    // however many invoices match.
    for (Contractor &c : s.select<Contractor>(
             QStringLiteral("id IN (SELECT contractor_id FROM invoices WHERE %1)").arg(f.where), f.binds)) {
        contractors.insert(c.id, std::move(c));
    }
    QHash<qint64, std::vector<InvoicePaymentBreakdown>> parts;
    for (InvoicePaymentBreakdown &p : s.select<InvoicePaymentBreakdown>(
             QStringLiteral("invoice_id IN (SELECT id FROM invoices WHERE %1)").arg(f.where), f.binds)) {
        parts[p.invoice_id.value_or(0)].push_back(std::move(p));
    }

    std::vector<ListedInvoice> out;
    out.reserve(invoices.size());
    for (Invoice &inv : invoices) {
        ListedInvoice row;
        if (inv.contractor_id) {
            // Several invoices can share a contractor, so it is copied out of the hash and stays
            // there for the next row.
            auto c = contractors.constFind(*inv.contractor_id);
            if (c != contractors.constEnd()) row.contractor = *c;
        }
        // take moves the parts out, as each invoice id comes up once, and gives an empty vector
        // for an invoice without parts. The ids are read from inv before it is moved into the row.
        row.payment_breakdowns = parts.take(inv.id);
        row.invoice = std::move(inv);
        out.push_back(std::move(row));
    }
    fill_amounts(s, out);
    return out;
}

void each_shown_invoice(Session &s, InvoiceCategory category, const QDate &from, const QDate &to,
                        const std::function<void(ShownInvoice &&)> &row, std::size_t slice_size) {
    // What the columns, the correction colour and the row's menu read.
    static const char *const kShown[] = {"id",          "number",      "category",   "type",
                                         "contractor_id", "date_issue", "total_net",  "total_gross",
                                         "ksef_number", "is_sent_to_ksef", "upo_datum", "parent_id"};
    // fill_amounts needs type, parent_id and both totals from this list, and hand_over needs
    // contractor_id. A total left out would stay null and count as 0.0 without any error.
    QStringList columns;
    for (const char *c : kShown) columns << quote_ident(QString::fromLatin1(c));
    // The other party's snapshot as its stored text, under another name so that
    // it is not read into a document: only its name is shown.
    const QString snapshot = category == InvoiceCategory::PURCHASE ? QStringLiteral("seller_snapshot")
                                                                   : QStringLiteral("buyer_snapshot");
    const InvoiceListFilter f = invoice_list_filter(category, from, to);
    QSqlQuery q = s.query(QStringLiteral("SELECT %1, %2 AS listed_snapshot FROM invoices WHERE %3 ORDER BY id DESC")
                              .arg(columns.join(QStringLiteral(", ")), quote_ident(snapshot), f.where),
                          f.binds);
    // The column positions are looked up once here and serve every row of the loop.
    const std::vector<int> positions = column_positions<Invoice>(q.record());
    const int snapshot_at = q.record().indexOf(QStringLiteral("listed_snapshot"));

    // A slice of rows at a time: the contractors of the rows whose snapshot
    // names nobody are read together, one query per slice.
    std::vector<ShownInvoice> slice;
    // Completes the gathered rows and gives them away in order. Names and amounts must be set
    // before a row is moved to the callback, and the clear afterwards removes the moved-from rows
    // so that the next slice starts empty.
    auto hand_over = [&] {
        std::vector<qint64> nameless;
        for (const ShownInvoice &r : slice) {
            if (r.counterparty.isEmpty() && r.invoice.contractor_id) nameless.push_back(*r.invoice.contractor_id);
        }
        QHash<qint64, QString> names;
        if (!nameless.empty()) {
            for (const Contractor &c : s.select_columns<Contractor>({QStringLiteral("id"), QStringLiteral("name")},
                                                                    QStringLiteral("id ") + kIdsIn, {id_list(nameless)})) {
                names.insert(c.id, c.name);
            }
        }
        fill_amounts(s, slice);
        for (ShownInvoice &r : slice) {
            // A contractor that was not found, or has no name, leaves the text empty, and the next
            // line then puts "Brak".
            if (r.counterparty.isEmpty() && r.invoice.contractor_id) r.counterparty = names.value(*r.invoice.contractor_id);
            if (r.counterparty.isEmpty()) r.counterparty = QStringLiteral("Brak");
            row(std::move(r));
        }
        slice.clear();
    };
    while (q.next()) {
        ShownInvoice r{read_record<Invoice>(q, positions), {}, {}};
        r.counterparty = JsonObject::text_in(q.value(snapshot_at).toString(), QStringLiteral("name"));
        slice.push_back(std::move(r));
        // With 2500 rows and a slice of 1000 this hands over twice, and the call after the loop
        // passes on the last 500. A slice size of 0 works like 1: each row goes out alone.
        if (slice.size() >= slice_size) hand_over();
    }
    if (!slice.empty()) hand_over();
}

std::vector<ShownInvoice> load_shown_invoice_list(Session &s, InvoiceCategory category, const QDate &from,
                                                  const QDate &to) {
    std::vector<ShownInvoice> out;
    each_shown_invoice(s, category, from, to, [&out](ShownInvoice &&r) { out.push_back(std::move(r)); });
    return out;
}

QString invoice_type_text(const Invoice &invoice) {
    // Tested before the category, so a correction reads "Korekta" whether it belongs to a sale or
    // a purchase.
    if (invoice.type == InvoiceType::KOREKTA) return QStringLiteral("Korekta");
    if (invoice.category == InvoiceCategory::SALES) return QStringLiteral("Sprzedaż");
    if (invoice.category == InvoiceCategory::PURCHASE) return QStringLiteral("Zakup");
    return QStringLiteral("-");
}

QString counterparty_name(const Invoice &invoice, const std::optional<Contractor> &contractor) {
    const OptJson &snapshot =
        invoice.category == InvoiceCategory::PURCHASE ? invoice.seller_snapshot : invoice.buyer_snapshot;
    // Without a category it is not known which side is the other party, so the snapshot is passed
    // over and the contractor's name decides.
    if (invoice.category && snapshot) {
        const QString name = snapshot->text(QStringLiteral("name"));
        if (!name.isEmpty()) return name;
    }
    if (contractor && !contractor->name.isEmpty()) return contractor->name;
    return QStringLiteral("Brak");
}

QString ksef_status_text(const Invoice &invoice) {
    const bool has_number = !invoice.ksef_number.isEmpty();
    if (invoice.category == InvoiceCategory::PURCHASE)
        return has_number ? QStringLiteral("Pobrana z KSeF") : QStringLiteral("Ręczna");
    // The furthest stage is tested first: a confirmed invoice normally has a number too, and would
    // otherwise show as still waiting. An invoice without a category also gets these sales texts.
    if (invoice.upo_datum.isValid()) return QStringLiteral("Wysłana i Potwierdzona");
    if (has_number) return QStringLiteral("Wysłano (Czekam na UPO)");
    if (invoice.is_sent_to_ksef) return QStringLiteral("W kolejce");
    return QStringLiteral("Nie wysłano");
}

}  // namespace tarvalo
