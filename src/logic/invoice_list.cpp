#include "logic/invoice_list.h"

#include <QHash>

namespace tarvalo {

namespace {
QString day_start(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
}  // namespace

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
            auto c = contractors.constFind(*inv.contractor_id);
            if (c != contractors.constEnd()) row.contractor = *c;
        }
        row.payment_breakdowns = parts.take(inv.id);
        row.invoice = std::move(inv);
        out.push_back(std::move(row));
    }
    return out;
}

QString invoice_type_text(const Invoice &invoice) {
    if (invoice.type == InvoiceType::KOREKTA) return QStringLiteral("Korekta");
    if (invoice.category == InvoiceCategory::SALES) return QStringLiteral("Sprzedaż");
    if (invoice.category == InvoiceCategory::PURCHASE) return QStringLiteral("Zakup");
    return QStringLiteral("-");
}

QString counterparty_name(const Invoice &invoice, const std::optional<Contractor> &contractor) {
    const OptJson &snapshot =
        invoice.category == InvoiceCategory::PURCHASE ? invoice.seller_snapshot : invoice.buyer_snapshot;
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
    if (invoice.upo_datum.isValid()) return QStringLiteral("Wysłana i Potwierdzona");
    if (has_number) return QStringLiteral("Wysłano (Czekam na UPO)");
    if (invoice.is_sent_to_ksef) return QStringLiteral("W kolejce");
    return QStringLiteral("Nie wysłano");
}

}  // namespace tarvalo
