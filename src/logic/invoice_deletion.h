#pragma once
// Deleting a stored invoice. An invoice that KSeF has numbered stays in KSeF
// whatever the database does: deleting it would lose the record of a real
// document and free its number, so the next invoice under that number would be
// answered by KSeF as a duplicate. Such an invoice is corrected, never deleted.
#include "database/models.h"
#include "database/session.h"

#include <optional>
#include <stdexcept>

namespace tarvalo {

class InvoiceDeletionRefused : public std::runtime_error {
public:
    explicit InvoiceDeletionRefused(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The Polish reason why `invoice` may not be deleted, or nullopt when it may.
std::optional<QString> invoice_deletion_refusal(const Invoice &invoice);

// Deletes the stored invoice with its items and payment parts in the
// session's transaction (the caller commits). Reads the stored row first, so
// a KSeF number that arrived after the caller read the invoice still counts;
// throws InvoiceDeletionRefused. Returns the deleted row, nullopt when there was none.
std::optional<Invoice> delete_invoice_checked(Session &s, qint64 invoice_id);

// The contractor, when no invoice of any kind refers to it any more.
std::optional<Contractor> contractor_without_invoices(Session &s, const std::optional<qint64> &contractor_id);

}  // namespace tarvalo
