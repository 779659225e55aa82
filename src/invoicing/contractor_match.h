#pragma once
// Finding a contractor by tax number when one is created from the editor: only
// a real number matches, so two buyers without NIP stay two contractors.
#include "database/models.h"
#include "database/session.h"

#include <optional>

namespace tarvalo {

// The number without blanks, hyphens and a leading "PL"; "" when nothing is left.
QString normalized_nip(const QString &nip);

// The contractor whose cleaned NIP equals the cleaned `nip`; none for an empty one.
std::optional<Contractor> find_contractor_by_nip(Session &session, const QString &nip);

// True when a contractor other than `own_id` already has this NIP exactly as it
// is stored: what the unique NIP index would refuse ("" pairs with "", NULL with
// nothing).
bool contractor_nip_taken(Session &session, const QString &stored_nip, qint64 own_id = 0);

// Inserts a new contractor (not committed), its NIP cleaned of blanks and
// hyphens, or NULL when empty, so the unique NIP index never pairs two
// contractors without a number.
void insert_new_contractor(Session &session, Contractor &contractor);

}  // namespace tarvalo
