#pragma once
// Filling the editor from the database: the company's defaults for a new
// invoice, a stored invoice for editing, duplicating or correcting (with the
// redirection to the last correction of a chain), the VAT limit banner and the
// edit lock.
#include "database/session.h"
#include "invoicing/invoice_draft.h"
#include "invoicing/invoice_locks.h"

namespace tarvalo {

struct LoadedDraft {
    InvoiceDraft draft;
    QString redirect_message;   // text of the "Przekierowanie" box; null when not redirected
    QString corrected_label;    // "Faktura Korygowana:" text in correction mode
    QDateTime loaded_date_issue;  // Edit: the stored issue date
    EditLock lock;              // Edit only
};

// `id`: the edited, duplicated or corrected invoice (ignored for New). A
// stored id that does not exist loads as a new invoice of `category`.
LoadedDraft load_invoice_draft(Session &session, DraftMode mode, InvoiceCategory category, qint64 id = 0);

// "Nr: {number} z dn. {date_issue}" with the date written as stored.
QString invoice_reference_text(const Invoice &invoice);

// The shortest text that reads back as `value`, with at least `min_decimals`
// digits after the point (quantities 1, prices 2).
QString shortest_decimal(double value, int min_decimals);

// The VAT exemption limit as the editor shows it (sales only).
struct VatLimitBanner {
    QString status = QStringLiteral("OK");  // "OK", "WARNING", "BLOCKED"
    QString text;                            // banner text; empty for "OK"
    bool blocks_save = false;                // new sales invoice of an exempt company over the limit
};
VatLimitBanner vat_limit_banner(Session &session, InvoiceCategory category, DraftMode mode);

}  // namespace tarvalo
