/*
 * Reads a period's invoices with one query and, if there are some, their contractors and payment
 * parts with two more that repeat the same condition as a subselect. The three results are joined
 * in memory by id. The functions after it derive display texts from the loaded records alone,
 * without further queries.
 */
#include "invoicing/invoice_list.h"

#include <QHash>

namespace tarvalo {

std::vector<InvoiceListEntry> load_invoice_list(Session &session, InvoiceCategory category, const QDate &from,
                                                const QDate &to) {
    const QString start = datetime_to_db(QDateTime(from, QTime(0, 0)));
    // The range is half-open: with `to` on 31 January the end is 1 February 00:00, so the whole
    // last day is included.
    const QString end_exclusive = datetime_to_db(QDateTime(to.addDays(1), QTime(0, 0)));
    const QString where = QStringLiteral("category = ? AND type NOT IN ('PODATEK', 'INNE') AND date_issue >= ? AND date_issue < ?");
    const QVariantList binds{enum_name(category), start, end_exclusive};

    std::vector<InvoiceListEntry> out;
    QHash<qint64, size_t> row_of;
    for (Invoice &inv : session.select<Invoice>(where, binds, QStringLiteral("id DESC"))) {
        // The size before push_back is the index of the new entry. Indexes stay valid when the
        // vector grows, which pointers would not.
        row_of.insert(inv.id, out.size());
        out.push_back({std::move(inv), std::nullopt, {}});
    }
    if (out.empty()) return out;

    QHash<qint64, Contractor> contractors;
    for (Contractor &c : session.select<Contractor>(
             QStringLiteral("id IN (SELECT contractor_id FROM invoices WHERE %1)").arg(where), binds)) {
        contractors.insert(c.id, std::move(c));
    }
    for (InvoicePaymentBreakdown &b : session.select<InvoicePaymentBreakdown>(
             QStringLiteral("invoice_id IN (SELECT id FROM invoices WHERE %1)").arg(where), binds)) {
        // Relies on the subselect using the same `where` and binds as the first query. For an id
        // missing from row_of, value() would return 0 and the part would land on the first
        // invoice.
        out[row_of.value(*b.invoice_id)].payment_breakdowns.push_back(std::move(b));
    }
    for (InvoiceListEntry &e : out) {
        if (e.invoice.contractor_id && contractors.contains(*e.invoice.contractor_id)) {
            // Copied, not moved, because several invoices may share one contractor.
            e.contractor = contractors.value(*e.invoice.contractor_id);
        }
    }
    return out;
}

QString invoice_type_label(const Invoice &invoice) {
    // Tested first, so a correction gets this label whether it belongs to sales or purchases.
    if (invoice.type == InvoiceType::KOREKTA) return QStringLiteral("Korekta");
    if (invoice.category == InvoiceCategory::SALES) return QStringLiteral("Sprzedaż");
    if (invoice.category == InvoiceCategory::PURCHASE) return QStringLiteral("Zakup");
    return QStringLiteral("-");
}

QString counterparty_name(const Invoice &invoice, const std::optional<Contractor> &contractor) {
    const OptJson &snapshot =
        invoice.category == InvoiceCategory::PURCHASE ? invoice.seller_snapshot : invoice.buyer_snapshot;
    if (snapshot) {
        const QString name = snapshot->text(QStringLiteral("name"));
        if (!name.isEmpty()) return name;
    }
    if (contractor && !contractor->name.isEmpty()) return contractor->name;
    return QStringLiteral("Brak");
}

QString ksef_status_text(const Invoice &invoice) {
    if (invoice.category == InvoiceCategory::PURCHASE) {
        return invoice.ksef_number.isEmpty() ? QStringLiteral("Ręczna") : QStringLiteral("Pobrana z KSeF");
    }
    // The stages are tested from the last one back and the first hit wins, so an invoice with a
    // confirmation date is not reported as still waiting for it.
    if (invoice.upo_datum.isValid()) return QStringLiteral("Wysłana i Potwierdzona");
    if (!invoice.ksef_number.isEmpty()) return QStringLiteral("Wysłano (Czekam na UPO)");
    if (invoice.is_sent_to_ksef) return QStringLiteral("W kolejce");
    return QStringLiteral("Nie wysłano");
}

}  // namespace tarvalo
