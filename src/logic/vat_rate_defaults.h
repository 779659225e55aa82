#pragma once
// The VAT rates every company starts with, written when the table is empty.
#include "database/models.h"
#include "database/session.h"

#include <vector>

namespace tarvalo {

// The nine default rates, in their order.
std::vector<VatRate> default_vat_rates();

// All rates in id order; an empty table is first filled with the defaults and
// committed (a failure is logged and rolled back, leaving the list empty).
std::vector<VatRate> vat_rates_seeded(Session &session);

}  // namespace tarvalo
