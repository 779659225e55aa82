#pragma once
// The rates a new database starts with, so that the invoice editor offers the
// usual ones from the first start.
#include "database/session.h"

#include <QString>
#include <vector>

namespace tarvalo {

struct DefaultRate {
    QString name;
    double rate;
    QString kind = {};  // the RateKind code; empty for lump-sum rates
};

// The nine VAT rates, in the order they are listed: "23%" 0.23 ... "np. u p." 0,
// each with its kind.
const std::vector<DefaultRate> &default_vat_rates();
// The lump-sum (ryczałt) rates of the income tax act, highest first.
const std::vector<DefaultRate> &default_lump_sum_rates();

// Insert the defaults into the session (not committed).
void seed_default_vat_rates(Session &s);
void seed_default_lump_sum_rates(Session &s);

}  // namespace tarvalo
