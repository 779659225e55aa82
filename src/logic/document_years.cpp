#include "logic/document_years.h"

#include "database/session.h"
#include "logic/clock.h"

#include <algorithm>

namespace tarvalo {

YearRange document_years(Session &s, const std::optional<CompanyConfig> &config) {
    const int this_year = clock::today().year();
    int first = this_year;
    // The settlements list's index starts with the issue date: MIN is one probe.
    const QString earliest = s.scalar(QStringLiteral("SELECT MIN(date_issue) FROM invoices")).toString();
    const int stored = earliest.left(4).toInt();
    if (stored > 0) first = std::min(first, stored);
    if (config && config->activity_start_date.isValid()) first = std::min(first, config->activity_start_date.date().year());
    return {first, this_year + 1};
}

}  // namespace tarvalo
