#pragma once
// The tables of the KSeF synchronisation beside the invoices: the lock that
// lets one synchronisation at a time work on the file (whichever program runs
// it), the documents set aside (damaged, or in conflict with an invoice kept
// here), and the point up to which each kind of document is complete. Also the
// rule that a KSeF number is stored once, with the upgrade that merges the
// copies older versions could store.
#include "database/database.h"
#include "database/session.h"

namespace tarvalo {

// Whether the tables and the unique rule are all there (an upgrade has nothing to do).
bool ksef_tables_complete(Session &s);
// Creates what is missing; each statement is idempotent.
void create_ksef_tables(Session &s);

// Merges copies of one KSeF number that are the same in every column and
// item; lists the others as set aside ("duplicate") and leaves them be. Then
// creates the unique rule when no copy is left. Returns whether it exists.
bool ensure_unique_ksef_numbers(Session &s);

// Adds the tables and indexes above to the program's own schema.
void describe_ksef_tables(ProgramSchema &schema);

inline constexpr const char *kUniqueKsefNumberIndex = "ix_invoices_ksef_number_once";

}  // namespace tarvalo
