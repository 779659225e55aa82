#pragma once
// The navigable relations of the records, read in one query each. Items and
// payment parts belong to their invoice: deleting the invoice deletes them.
#include "database/models.h"
#include "database/session.h"

namespace tarvalo {

// A bound JSON array of ids: one value however many ids, read by the
// condition "column " + kIdsIn (no limit on bound parameters).
QString id_list(const std::vector<qint64> &ids);
inline const QString kIdsIn = QStringLiteral("IN (SELECT value FROM json_each(?))");

std::vector<InvoiceItem> items_of(Session &s, qint64 invoice_id);                     // insertion order
std::vector<InvoicePaymentBreakdown> payment_breakdowns_of(Session &s, qint64 invoice_id);
std::vector<Invoice> corrections_of(Session &s, qint64 invoice_id);                   // parent_id = invoice
std::optional<Invoice> parent_of(Session &s, const Invoice &invoice);
std::optional<Contractor> contractor_of(Session &s, const Invoice &invoice);
std::vector<Invoice> invoices_of(Session &s, qint64 contractor_id);

// Deletes an invoice with its items and payment parts (within the session's
// transaction; the caller commits).
void delete_invoice(Session &s, qint64 invoice_id);

}  // namespace tarvalo
