/*
 * Checks which VAT and lump-sum rates a new database holds, and that going through start-up again
 * does not bring back rates the user deleted. Both tests read the tables through get_db, so
 * fresh_database comes first. Rates are compared as ordered lists of names and values, so a
 * changed order fails like a changed value.
 */
#include "database/database.h"
#include "database/default_rates.h"
#include "database/models.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// A row without a rate reads as -1, so it cannot pass for the real 0 of "zw".
template <class R> std::vector<std::pair<QString, double>> stored() {
    Session s = get_db();
    std::vector<std::pair<QString, double>> out;
    for (const R &r : s.select<R>()) out.emplace_back(r.name, r.rate.value_or(-1));
    return out;
}
}  // namespace

TEST(DefaultRates, NewFileStartsWithTheUsualVatAndLumpSumRatesInOrder) {
    auto dir = fresh_database();
    const std::vector<std::pair<QString, double>> vat{
        {"23%", 0.23}, {"8%", 0.08}, {"5%", 0.05}, {"0% wdt", 0}, {"0% exp", 0},
        {"zw", 0},     {"oo", 0},    {"np.", 0},   {"np. u p.", 0}};
    EXPECT_EQ(stored<VatRate>(), vat);
    const std::vector<std::pair<QString, double>> lump{
        {"17%", 0.17}, {"15%", 0.15}, {"14%", 0.14},   {"12,5%", 0.125}, {"12%", 0.12},
        {"10%", 0.10}, {"8,5%", 0.085}, {"5,5%", 0.055}, {"3%", 0.03},   {"2%", 0.02}};
    EXPECT_EQ(stored<LumpSumRate>(), lump);
    // The names carry the rate families the registers rely on.
    EXPECT_TRUE(is_exempt_rate_name(vat[5].first));
    EXPECT_TRUE(is_reverse_charge_rate_name(vat[6].first));
    EXPECT_TRUE(is_reverse_charge_rate_name(vat[7].first));
}

TEST(DefaultRates, LaterStartsKeepWhatTheUserLeft) {
    auto dir = fresh_database();
    {
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM lump_sum_rates"));
        s.exec(QStringLiteral("DELETE FROM vat_rates WHERE name <> '23%'"));
        // Without the commit the sessions opened below would still see the deleted rows.
        s.commit();
    }
    init_db();
    check_and_migrate_db();
    EXPECT_TRUE(stored<LumpSumRate>().empty());
    EXPECT_EQ(stored<VatRate>(), (std::vector<std::pair<QString, double>>{{"23%", 0.23}}));
}
