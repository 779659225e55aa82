#pragma once
// The VAT rates an invoice chooses from: the stored table, filled with the nine
// default rates when it is empty.
#include "database/models.h"
#include "database/session.h"

#include <optional>
#include <vector>

namespace tarvalo {

// "23%" 0.23, "8%", "5%", "0% wdt", "0% exp", "zw", "oo", "np.", "np. u p." (0.0).
const std::vector<VatRate> &default_vat_rates();

// All rates in id order; an empty table gets the defaults first (inserted and
// committed on their own, before any other write of the session).
std::vector<VatRate> vat_rates_seeded(Session &session);

// The rate of that name (exact text), else none.
std::optional<VatRate> rate_named(const std::vector<VatRate> &rates, const QString &name);
// The first rate within 0.001 of `rate`, else none.
std::optional<VatRate> rate_valued(const std::vector<VatRate> &rates, double rate);

}  // namespace tarvalo
