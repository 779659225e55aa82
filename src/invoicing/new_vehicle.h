#pragma once
// The new means of transport an invoice delivers within the Community: checked
// before a save, stored in the invoice's new_vehicle_* fields, loaded back.
#include "database/models.h"
#include "invoicing/invoice_draft.h"

namespace tarvalo {

// Throws InvoiceSaveError (a warning, with the field at fault) when the
// supply is marked but its vehicle cannot be described as the document needs.
void check_new_vehicle(const InvoiceDraft &d);

void store_new_vehicle(Invoice &inv, const InvoiceDraft &d);
void load_new_vehicle(InvoiceDraft &d, const Invoice &inv);

}  // namespace tarvalo
