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
};

// The nine VAT rates, in the order they are listed: "23%" 0.23 ... "np. u p." 0.
// The names count beyond display: "zw" marks the exemption, "oo" and "np."
// the reverse-charge family.
const std::vector<DefaultRate> &default_vat_rates();
// The lump-sum (ryczałt) rates of the income tax act, highest first.
const std::vector<DefaultRate> &default_lump_sum_rates();

// Insert the defaults into the session (not committed).
void seed_default_vat_rates(Session &s);
void seed_default_lump_sum_rates(Session &s);

}  // namespace tarvalo
