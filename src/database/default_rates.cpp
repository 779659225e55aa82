/*
 * Holds the starting VAT and lump-sum rates as fixed lists and writes them into a session as rows.
 * Each list is built on the first call and handed out by const reference, so callers share one
 * copy. A single template turns either list into rows of the model it is given, in list order. It
 * does not look for rows already present, so a second call inserts the rates again.
 */
#include "database/default_rates.h"

#include "database/models.h"

namespace tarvalo {

const std::vector<DefaultRate> &default_vat_rates() {
    static const std::vector<DefaultRate> rates{
        {QStringLiteral("23%"), 0.23, QStringLiteral("TAXED")},    {QStringLiteral("8%"), 0.08, QStringLiteral("TAXED")},
        {QStringLiteral("5%"), 0.05, QStringLiteral("TAXED")},     {QStringLiteral("0% wdt"), 0.0, QStringLiteral("ZERO_WDT")},
        {QStringLiteral("0% exp"), 0.0, QStringLiteral("ZERO_EX")}, {QStringLiteral("zw"), 0.0, QStringLiteral("ZW")},
        {QStringLiteral("oo"), 0.0, QStringLiteral("OO")},         {QStringLiteral("np."), 0.0, QStringLiteral("NP_I")},
        {QStringLiteral("np. u p."), 0.0, QStringLiteral("NP_II")},
    };
    return rates;
}

const std::vector<DefaultRate> &default_lump_sum_rates() {
    // Art. 12 ust. 1 of the act on the lump-sum income tax.
    static const std::vector<DefaultRate> rates{
        {QStringLiteral("17%"), 0.17},    {QStringLiteral("15%"), 0.15},   {QStringLiteral("14%"), 0.14},
        {QStringLiteral("12,5%"), 0.125}, {QStringLiteral("12%"), 0.12},   {QStringLiteral("10%"), 0.10},
        {QStringLiteral("8,5%"), 0.085},  {QStringLiteral("5,5%"), 0.055}, {QStringLiteral("3%"), 0.03},
        {QStringLiteral("2%"), 0.02},
    };
    return rates;
}

namespace {
template <class R> void seed(Session &s, const std::vector<DefaultRate> &rates) {
    for (const DefaultRate &d : rates) {
        R r;
        r.name = d.name;
        r.rate = d.rate;
        // Compiled only when R has a kind member; for a model without one the entry's kind is
        // dropped, which lets both tables share this loop.
        if constexpr (requires { r.kind; }) r.kind = d.kind;
        s.insert(r);
    }
}
}  // namespace

void seed_default_vat_rates(Session &s) { seed<VatRate>(s, default_vat_rates()); }
void seed_default_lump_sum_rates(Session &s) { seed<LumpSumRate>(s, default_lump_sum_rates()); }

}  // namespace tarvalo
