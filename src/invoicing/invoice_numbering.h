#pragma once
// Numbers proposed to the editor while the issue date of a sales invoice
// changes, and the setting a draft is numbered with.
#include "database/session.h"
#include "invoicing/invoice_draft.h"
#include "logic/numbering_service.h"

namespace tarvalo {

// KOREKTA for a correction (also a stored one being edited), RYCZALT in
// lump-sum mode, else VAT.
InvoiceType draft_document_type(Session &session, const InvoiceDraft &draft);

// The setting of (category, type) with VAT standing in for RYCZALT: the first
// stored one, else the default created in the session (not committed).
NumberingSetting numbering_setting_for(Session &session, InvoiceCategory category, InvoiceType type);

struct ProposalResult {
    NumberProposal proposal;
    bool restored = false;  // an edited invoice kept its own number (same month)
};

// The number for the draft's issue date. Throws NumberingException when no
// number fits the date. A default setting created for it is committed at once
// when the session had nothing pending (an editor must not hold the write lock
// while it stays open); otherwise it joins the caller's transaction.
ProposalResult propose_number(Session &session, const InvoiceDraft &draft);
// The same inside a save: nothing is committed.
ProposalResult propose_number_uncommitted(Session &session, const InvoiceDraft &draft);

// "Przywrócono numer: ..." / "Wygenerowano nowy numer: ...", and the reminder to save.
QString proposal_message(const ProposalResult &result);

}  // namespace tarvalo
