#pragma once
// Matching a bank entry to the open settlement threads: first by an invoice
// number in the title (as the numbering writes it, with any separators, or none),
// then by the other party's account and the exact remaining amount, then by the
// amount and a NIP in the title. Money in pays sales (or is a supplier's refund),
// money out pays purchases (or refunds a buyer).
#include "bank/statement.h"
#include "database/models.h"
#include "database/session.h"

#include <QHash>
#include <vector>

namespace tarvalo::bank {

enum class MatchState { Matched, ToCheck, None };

// "Dopasowane", "Do sprawdzenia", "Bez dopasowania".
QString match_state_text(MatchState state);
MatchState match_state_from_text(const QString &text);

// What an entry pays on one thread: positive a payment, negative a refund, as
// booked on the thread's root.
struct Allocation {
    qint64 root_id = 0;
    QString number;
    qint64 grosze = 0;
};

struct Proposal {
    MatchState state = MatchState::None;
    std::vector<Allocation> allocations;
    QString reason;  // why, in Polish ("numer faktury w tytule", ...)
};

// A thread with money still to move, as the matching needs it.
struct OpenThread {
    qint64 root_id = 0;
    InvoiceCategory category = InvoiceCategory::SALES;
    QString root_number;
    QStringList numbers;       // the root's and its corrections'
    qint64 remaining = 0;      // grosze, negative when it is to be refunded
    qint64 contractor_id = 0;
    QString nip;               // the contractor's, digits only
    QStringList accounts;      // the supplier's accounts on a purchase, digits only
};

// The threads issued in [from, to] (and the two years before `from`) whose
// remaining amount is not zero.
std::vector<OpenThread> open_threads(Session &s, const QDate &from, const QDate &to);

// `known_accounts`: the accounts (digits only) from which contractors paid before.
Proposal propose(const StatementEntry &entry, const std::vector<OpenThread> &threads,
                 const QHash<QString, qint64> &known_accounts);

// "PL61 1090 1014..." as "61109010140000071219812874": the digits of an account.
QString account_digits(const QString &account);

// Allocations as stored ("12:12300;15:-500") and back.
QString allocations_text(const std::vector<Allocation> &allocations);
std::vector<Allocation> allocations_from_text(const QString &text);

}  // namespace tarvalo::bank
