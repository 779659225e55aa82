#pragma once
// A statement's entries stored once each, matched to the settlements, and the
// confirmed ones booked as payment rows (so the cash method follows them).
#include "bank/statement.h"
#include "bank/statement_match.h"
#include "database/session.h"

namespace tarvalo::bank {

struct ImportedEntry {
    BankEntry row;
    Proposal proposal;
    bool duplicate = false;  // imported before: nothing added
    bool booked = false;     // its payments are booked
};

struct ImportResult {
    std::vector<ImportedEntry> entries;
    int added() const;
    int duplicates() const;
};

// Stores the entries not stored before with their proposals, in the caller's
// transaction. `book_matched`: "Dopasowane" entries are booked at once.
ImportResult import_statement(Session &s, const Statement &statement, bool book_matched);

// Books an entry's payments on the threads of `allocations` (the proposal, or
// what the user chose instead) and marks it booked. Throws StatementError when
// the entry is unknown or booked already, SettlementError when a thread refuses.
void confirm_entry(Session &s, qint64 entry_id, const std::vector<Allocation> &allocations);

// What an entry pays when the user names the documents himself: the open threads
// of those numbers (root or correction), the entry's amount spread over them in
// the order given, each up to its remaining amount. Throws StatementError naming
// a number that has no open thread.
std::vector<Allocation> allocations_for_numbers(Session &s, const BankEntry &entry, const QStringList &numbers);

// The numbers of the threads an allocation list pays, as the user sees them.
QStringList allocation_numbers(Session &s, const std::vector<Allocation> &allocations);

// Entries stored but not yet booked, the newest first.
std::vector<BankEntry> unbooked_entries(Session &s);

}  // namespace tarvalo::bank
