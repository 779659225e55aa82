#pragma once
// The years a period choice offers: every year the company has documents for
// (or has been active in), up to next year. A declaration of any of them can
// still be corrected while the tax ordinance keeps it open, so nothing is cut
// to a window around today.
#include "database/models.h"

#include <optional>

namespace tarvalo {

class Session;

struct YearRange {
    int first = 0;
    int last = 0;  // inclusive
};

// From the earliest of the first stored document's year, the activity start and
// this year, to next year.
YearRange document_years(Session &s, const std::optional<CompanyConfig> &config);

}  // namespace tarvalo
