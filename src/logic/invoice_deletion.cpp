/*
 * Guards the deletion of invoices by their KSeF number and finds the contractor that a deletion
 * leaves without any.
 */
#include "logic/invoice_deletion.h"

#include "database/relations.h"

namespace tarvalo {

std::optional<QString> invoice_deletion_refusal(const Invoice &invoice) {
    // A number made of spaces counts as none, so such an invoice may be deleted.
    if (invoice.ksef_number.trimmed().isEmpty()) return std::nullopt;
    return QStringLiteral("Nie można usunąć faktury %1: została przyjęta w KSeF (nr KSeF: %2).\n"
                          "Dokument pozostaje w KSeF, a jego numeru nie można użyć ponownie. "
                          "Aby zmienić jej treść, wystaw fakturę korygującą.")
        .arg(invoice.number, invoice.ksef_number);
}

std::optional<Invoice> delete_invoice_checked(Session &s, qint64 invoice_id) {
    const std::optional<Invoice> stored = s.get<Invoice>(invoice_id);
    if (!stored) return std::nullopt;
    // Thrown before anything is deleted, so a refusal leaves the invoice in place.
    if (const std::optional<QString> refusal = invoice_deletion_refusal(*stored)) throw InvoiceDeletionRefused(*refusal);
    delete_invoice(s, invoice_id);
    return stored;
}

std::optional<Contractor> contractor_without_invoices(Session &s, const std::optional<qint64> &contractor_id) {
    if (!contractor_id) return std::nullopt;
    // Meant for after the deletion: until then the invoice itself is counted and the result is
    // nullopt.
    const QVariant left = s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE contractor_id = ?"),
                                   {*contractor_id});
    if (left.toLongLong() > 0) return std::nullopt;
    return s.get<Contractor>(*contractor_id);
}

}  // namespace tarvalo
