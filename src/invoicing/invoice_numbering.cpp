/*
 * Proposes the number of a draft from its document type, its category and its issue date. The type
 * picks a numbering setting, and NumberingService finds the next sequence for the date and formats
 * it. An edited invoice that stays in its month skips all of that and gets its stored number back.
 * propose_number wraps the uncommitted variant with a commit for callers that have no transaction
 * open.
 */
#include "invoicing/invoice_numbering.h"

#include "database/models.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInvoiceNumbering, "invoice_numbering")

namespace tarvalo {

InvoiceType draft_document_type(Session &session, const InvoiceDraft &draft) {
    if (draft.mode == DraftMode::Correction) return InvoiceType::KOREKTA;
    // Edit mode does not say what kind of document is edited, so the stored type is looked up.
    // Without this an edited correction would be numbered as VAT or RYCZALT.
    if (draft.mode == DraftMode::Edit && draft.invoice_id) {
        const std::optional<Invoice> stored = session.get<Invoice>(draft.invoice_id);
        if (stored && stored->type == InvoiceType::KOREKTA) return InvoiceType::KOREKTA;
    }
    return draft.lump_sum ? InvoiceType::RYCZALT : InvoiceType::VAT;
}

NumberingSetting numbering_setting_for(Session &session, InvoiceCategory category, InvoiceType type) {
    const InvoiceType setting_type = type == InvoiceType::RYCZALT ? InvoiceType::VAT : type;
    if (auto s = session.first<NumberingSetting>(QStringLiteral("invoice_category = ? AND invoice_type = ?"),
                                                 {enum_name(category), enum_name(setting_type)})) {
        return *s;
    }
    qCInfo(lcInvoiceNumbering).noquote() << QStringLiteral("[INFO] Creating default settings for regen");
    return NumberingService(session).get_or_create_config(category, setting_type);
}

ProposalResult propose_number_uncommitted(Session &session, const InvoiceDraft &draft) {
    const QDate date = draft.date_issue;
    if (draft.mode == DraftMode::Edit && draft.invoice_id) {
        const std::optional<Invoice> stored = session.get<Invoice>(draft.invoice_id);
        const QDate loaded = stored ? stored->date_issue.date() : QDate();
        // Moving the issue date from 5 March to 28 March of one year keeps the number, while 1
        // April of that year goes on to a new proposal.
        if (loaded.isValid() && loaded.year() == date.year() && loaded.month() == date.month()) {
            ProposalResult r;
            r.restored = true;
            r.proposal.number = stored->number;
            r.proposal.sequence_number = stored->sequence_number;
            r.proposal.sequence_year = stored->sequence_year ? int(*stored->sequence_year) : date.year();
            if (stored->sequence_month) r.proposal.sequence_month = int(*stored->sequence_month);
            return r;
        }
    }
    const NumberingSetting setting = numbering_setting_for(session, draft.category, draft_document_type(session, draft));
    NumberingService numbering(session);
    const int n = numbering.find_potential_number(setting, date);
    ProposalResult r;
    r.proposal.number = NumberingService::format_number(setting, n, date);
    r.proposal.sequence_number = n;
    r.proposal.sequence_year = date.year();
    // A setting without a period type counts as yearly, which leaves sequence_month empty.
    if (setting.period_type.value_or(PeriodType::YEARLY) == PeriodType::MONTHLY) r.proposal.sequence_month = date.month();
    return r;
}

ProposalResult propose_number(Session &session, const InvoiceDraft &draft) {
    // Read before the proposal, because creating a default setting can itself put the session into
    // a transaction. If the proposal throws, the commit below is not reached.
    const bool pending = session.in_transaction();
    ProposalResult r = propose_number_uncommitted(session, draft);
    if (!pending) session.commit();
    return r;
}

QString proposal_message(const ProposalResult &result) {
    return (result.restored ? QStringLiteral("Przywrócono numer: %1") : QStringLiteral("Wygenerowano nowy numer: %1"))
               .arg(result.proposal.number) +
           QStringLiteral("\nZapisz fakturę aby zatwierdzić.");
}

}  // namespace tarvalo
