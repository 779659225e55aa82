#pragma once
// Manual settlement entries (liabilities that are no invoices, such as a tax
// payment) and deleting entries from the settlements screen.
#include "database/session.h"

#include <QDate>
#include <QDateTime>

namespace tarvalo {

struct ManualEntry {
    QString type = QStringLiteral("Inne");  // "Sprzedaż", "Zakup", "Podatek", "Inne"
    QString party;                           // contractor name; "Inny" when empty
    QString description;                     // the number; "MANUAL/XXXXXX" when empty
    QString account;                         // an NRB or IBAN, checked; may be empty
    QDate deadline;
    double amount = 0.0;
    QDateTime entered;  // when it was entered; invalid: now
};

// Why the entry cannot be stored (the account does not check), or the empty text.
QString manual_entry_problem(const ManualEntry &entry);

// Stores the entry (the contractor it names is created and committed first
// when missing); the caller commits the entry. Returns its id. Throws
// SettlementError for an entry manual_entry_problem refuses.
qint64 add_manual_entry(Session &s, const ManualEntry &entry);

// Throws SettlementError with the refusal when the entry may not be deleted
// here, so the screen can refuse before it asks.
void check_settlement_entry_deletable(Session &s, qint64 root_id);

// Deletes the root document of a thread when it is a manual entry (or an
// invoice without items never sent to KSeF); throws SettlementError with the
// refusal otherwise. The caller asks first and commits.
void delete_settlement_entry(Session &s, qint64 root_id);

}  // namespace tarvalo
