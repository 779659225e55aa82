#pragma once
// The stored rows an invoice's FA(3) document is built from.
#include "database/models.h"
#include "database/session.h"

#include <optional>
#include <vector>

namespace tarvalo::ksef {

// Everything of one invoice that the document is built from, besides the company.
struct InvoiceSources {
    Invoice invoice;
    std::vector<InvoiceItem> items;                         // in stored order
    std::vector<InvoicePaymentBreakdown> payment_breakdowns;
    std::optional<Contractor> contractor;
    QDateTime parent_date_issue;                            // invalid: no parent
    // A correction stores the state after it; the document states the
    // difference to the corrected invoice, whose lines and total these are.
    // Unset: the correction's own lines are taken as the differences.
    std::optional<std::vector<InvoiceItem>> parent_items;
    std::optional<double> parent_total_gross;
};

// Reads the invoice's items, payment parts, contractor and parent (issue date;
// for a correction also its lines and total).
InvoiceSources load_invoice_sources(Session &session, const Invoice &invoice);

// The same for many invoices at once, in the given order: their items, payment
// parts, contractors and parents in four queries however many there are.
std::vector<InvoiceSources> load_invoice_sources(Session &session, std::vector<Invoice> invoices);

}  // namespace tarvalo::ksef
