#pragma once
// The VAT rates an invoice chooses from: the stored table, filled with the nine
// default rates when it is empty.
#include "database/models.h"
#include "database/session.h"

#include <optional>
#include <vector>

namespace tarvalo {

// All rates in id order; an empty table gets the nine defaults first (inserted and
// committed on their own, before any other write of the session).
std::vector<VatRate> vat_rates_seeded(Session &session);

// The rate of that name (exact text), else none.
std::optional<VatRate> rate_named(const std::vector<VatRate> &rates, const QString &name);
// The first rate within 0.001 of `rate`, else none.
std::optional<VatRate> rate_valued(const std::vector<VatRate> &rates, double rate);

}  // namespace tarvalo
