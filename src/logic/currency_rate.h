#pragma once
// Złoty per unit of an invoice's currency, the one rule every figure in złoty
// uses (JPK, the year's sales, the exemption limit, revenue and lump sum): an
// invoice in złoty counts at 1, one in another currency at the rate it states.
#include "database/models.h"

#include <optional>

namespace tarvalo {

// True for "PLN" and for no currency at all.
bool is_pln(const QString &currency);

// 1 for an invoice in złoty, else its stored rate; nullopt for an invoice in
// another currency without a usable rate.
std::optional<double> stored_pln_rate(const Invoice &invoice);

// The same rule as an SQL expression over the invoices row named `alias`, for
// sums the database computes; there a foreign invoice without a usable rate
// counts at 1 (a figure is still shown; the JPK files refuse such an invoice).
QString pln_rate_sql(const QString &alias);

}  // namespace tarvalo
