#pragma once
// Sales invoices handed to the buyer (printed, saved as PDF) before they
// reached KSeF: the buyer holds their bytes and code I of them, so they are
// sent later unchanged and marked offlineMode, by the next working day after
// their issue.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <optional>

namespace tarvalo::ksef {

// Records in `s`'s transaction that the invoice left the program before it
// had a KSeF number (nothing for a purchase or an invoice already in KSeF).
void note_handed_out(Session &s, const Invoice &invoice);
// When it was first handed out so; nullopt for one that was not.
std::optional<QDateTime> handed_out_before_ksef(Session &s, qint64 invoice_id);
// The last day to send an offline invoice: the next working day after its issue.
QDate offline_send_deadline(const QDate &issued);

}  // namespace tarvalo::ksef
