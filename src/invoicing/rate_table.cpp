/*
 * Reads the VAT rates, seeding an empty table first, and looks one up by linear search in the list
 * the caller passes.
 */
#include "invoicing/rate_table.h"

#include "database/default_rates.h"

#include <cmath>

namespace tarvalo {

std::vector<VatRate> vat_rates_seeded(Session &session) {
    std::vector<VatRate> rates = session.select<VatRate>();
    if (!rates.empty()) return rates;
    seed_default_vat_rates(session);
    session.commit();
    return session.select<VatRate>();
}

std::optional<VatRate> rate_named(const std::vector<VatRate> &rates, const QString &name) {
    for (const VatRate &r : rates) {
        if (r.name == name) return r;
    }
    return std::nullopt;
}

std::optional<VatRate> rate_valued(const std::vector<VatRate> &rates, double rate) {
    for (const VatRate &r : rates) {
        // A rate without a value counts as 0, so a search for 0.0 can return it if it comes first.
        if (std::abs(r.rate.value_or(0.0) - rate) < 0.001) return r;
    }
    return std::nullopt;
}

}  // namespace tarvalo
