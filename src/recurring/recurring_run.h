#pragma once
// Recurring invoices made due by the clock: each occurrence becomes a draft of
// the source invoice with the occurrence's dates (issue date, the sale period it
// covers when the source had one, payment deadlines as far after it as the
// source's were), saved with its own number by the editor's saving.
#include "database/session.h"
#include "invoicing/invoice_draft.h"
#include "invoicing/invoice_save.h"
#include "recurring/schedule.h"

namespace tarvalo::recurring {

struct DueInvoice {
    qint64 schedule_id = 0;
    qint64 source_id = 0;
    QDate issue_date;
    bool issue_at_once = false;
    InvoiceDraft draft;
};

// A schedule for `source_id`, first due on `start` (or the first `day` after
// it). Throws InvoiceSaveError for a source that is no sales invoice, a day out
// of 1..31, or a count below 1.
RecurringInvoice add_schedule(Session &s, qint64 source_id, Frequency f, int day, const QDate &start,
                              const QDate &until, std::optional<int> count, bool issue_at_once);

// Every occurrence due by `today`, oldest first; nothing is changed.
std::vector<DueInvoice> due_invoices(Session &s, const QDate &today);

// Saves one due occurrence (as given, or as the user changed its draft) and
// moves its schedule on, in the caller's transaction.
SavedInvoice issue(Session &s, const DueInvoice &due);

}  // namespace tarvalo::recurring
