#pragma once
// The dates of a draft the law and KSeF cannot take: checked before a number is
// taken, so a refused invoice leaves no gap and no stored document hides in the
// future.
#include "invoicing/invoice_draft.h"

namespace tarvalo {

// Throws InvoiceSaveError naming the date field at fault:
// - an issue date after today (KSeF refuses P_1 in the future);
// - a sale period whose end is before its start;
// - a purchase received ("Data wpływu") before it was issued.
void check_draft_dates(const InvoiceDraft &d);

// A payment or refund booked on `day` for a document issued on `issued`: not
// after today, and not more than a year before the issue date (an advance may
// come before its invoice, a payment years before it is a typing error).
// Empty when acceptable, else the Polish refusal.
QString payment_date_refusal(const QDate &day, const QDate &issued);

}  // namespace tarvalo
