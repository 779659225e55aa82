#pragma once
// The upgrade of a file whose amounts were stored as unrounded doubles: every
// stored amount becomes its whole number of grosze (half up, as the law rounds),
// each line gains its exact net value, a gross-priced line its gross unit price,
// and each rate and line the kind its name meant. Quantities and prices stay
// as they were typed. Runs inside the caller's transaction; touches only rows
// that change, so it is safe to run again.
#include "database/session.h"

namespace tarvalo {

void upgrade_exact_amounts(Session &s);

}  // namespace tarvalo
