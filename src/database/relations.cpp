/*
 * Reads the rows tied to an invoice or a contractor, and deletes an invoice with what depends on
 * it. Nothing is kept between calls: queries run in the session passed in, and a relation through
 * an unset optional id gives nullopt without asking the database.
 */
#include "database/relations.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvalo {

// Ids 3 and 7 give [3,7]; no ids give [], which matches no row. The numbers pass through double,
// exact up to 2^53.
QString id_list(const std::vector<qint64> &ids) {
    QJsonArray a;
    for (qint64 id : ids) a.append(double(id));
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

std::vector<InvoiceItem> items_of(Session &s, qint64 invoice_id) {
    return s.select<InvoiceItem>(QStringLiteral("invoice_id = ?"), {invoice_id});
}

std::vector<InvoicePaymentBreakdown> payment_breakdowns_of(Session &s, qint64 invoice_id) {
    return s.select<InvoicePaymentBreakdown>(QStringLiteral("invoice_id = ?"), {invoice_id});
}

std::vector<Invoice> corrections_of(Session &s, qint64 invoice_id) {
    return s.select<Invoice>(QStringLiteral("parent_id = ?"), {invoice_id});
}

std::optional<Invoice> parent_of(Session &s, const Invoice &invoice) {
    if (!invoice.parent_id) return std::nullopt;
    return s.get<Invoice>(*invoice.parent_id);
}

std::optional<Contractor> contractor_of(Session &s, const Invoice &invoice) {
    if (!invoice.contractor_id) return std::nullopt;
    return s.get<Contractor>(*invoice.contractor_id);
}

std::vector<Invoice> invoices_of(Session &s, qint64 contractor_id) {
    return s.select<Invoice>(QStringLiteral("contractor_id = ?"), {contractor_id});
}

void delete_invoice(Session &s, qint64 invoice_id) {
    // Dependent rows go first, so none is left pointing at a missing invoice. The first DELETE
    // begins the transaction if none is open.
    s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {invoice_id});
    s.exec(QStringLiteral("DELETE FROM invoice_payment_breakdowns WHERE invoice_id = ?"), {invoice_id});
    s.exec(QStringLiteral("DELETE FROM payments WHERE invoice_id = ?"), {invoice_id});
    s.remove<Invoice>(invoice_id);
}

}  // namespace tarvalo
