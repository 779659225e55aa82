#pragma once
// Why a stored invoice may not be edited: KSeF accepted it, or a correction
// supersedes it. The texts are the editor's banner, button and tooltip.
#include "database/models.h"
#include "database/session.h"

#include <QStringList>
#include <optional>
#include <stdexcept>

namespace tarvalo {

struct EditLock {
    bool ksef = false;            // has a KSeF number
    QString correction_number;    // number of the latest correction, or null

    bool locked() const { return ksef || !correction_number.isNull(); }
    QStringList reasons() const;  // banner lines, in order
    QString button_text() const;  // "Zablokowane (KSeF)" / "Zablokowane (Korekta)"
    QString tooltip() const;      // one line per reason
    QString banner() const;       // "BLOKADA EDYCJI:" ... "Aby zmienić dane, ..."
};

// The correction with the highest id whose parent is `invoice_id`.
std::optional<Invoice> latest_correction(Session &session, qint64 invoice_id);

EditLock edit_lock_of(Session &session, const Invoice &invoice);

// Deleting from the lists: an invoice with a KSeF number stays, because KSeF
// keeps it and its number must not be given again.
class InvoiceDeleteError : public std::runtime_error {
public:
    explicit InvoiceDeleteError(const QString &m) : std::runtime_error(m.toStdString()), message_(m) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};
// The Polish refusal, or a null text when the invoice may be deleted.
QString delete_refusal(const Invoice &invoice);
// Deletes the invoice with its items and payment parts (not committed); throws
// InvoiceDeleteError with delete_refusal's text when refused.
void delete_invoice_checked(Session &session, qint64 invoice_id);

}  // namespace tarvalo
