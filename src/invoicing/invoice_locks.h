#pragma once
// Why a stored invoice may not be edited: KSeF accepted it, or a correction
// supersedes it. The texts are the editor's banner, button and tooltip.
#include "database/models.h"
#include "database/session.h"

#include <QStringList>
#include <optional>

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

}  // namespace tarvalo
