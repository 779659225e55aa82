#pragma once
// What a sales document needs before it takes a number: once numbered, an invoice
// without a buyer or without lines could be neither sent nor printed, and the
// number would stay a gap.
#include "database/models.h"
#include "invoicing/invoice_draft.h"

#include <optional>

namespace tarvalo {

// What the check reads beside the draft.
struct SaleDocumentContext {
    std::optional<Contractor> contractor;  // the draft's contractor, when it exists
    std::optional<Invoice> stored;         // an edit: the invoice as stored
    std::optional<Invoice> parent;         // a new correction: the corrected invoice
};

// Refuses (InvoiceSaveError, a warning with the field at fault) a sales draft
// without a buyer, without a named line, with a negative quantity or a
// negative gross total outside a correction, or with an intra-Community supply (a "WDT" rate) to a buyer
// without an EU VAT number. Purchases pass: their documents come from others.
void check_sale_document(const InvoiceDraft &draft, const SaleDocumentContext &context);

// Whether the rate name marks an intra-Community supply of goods ("0% WDT").
bool is_intra_community_supply_rate(const QString &rate_name);

}  // namespace tarvalo
