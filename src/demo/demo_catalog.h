#pragma once
// What the demo company sells and buys: catalogue lines with their rates, for
// each kind of taxpayer.
#include "demo/demo_parties.h"

#include <QString>
#include <optional>
#include <vector>

namespace tarvalo::demo {

struct CatalogLine {
    QString name;
    QString unit;
    double net_price = 0.0;  // złoty
    QString vat_rate_name;   // a name of the rate table ("23%", "zw", "np.", ...)
    double vat_rate = 0.0;
    QString gtu;
    QString pkwiu;
    std::optional<double> lump_sum_rate;  // lump-sum taxpayers
    bool fractional = false;              // quantities with decimals (hours, metres, litres)
    bool subscription = false;            // invoiced for a period of service
};

struct Catalog {
    std::vector<CatalogLine> domestic;     // sales in Poland
    std::vector<CatalogLine> eu;           // sales to firms of other EU states ("0% wdt", "np.")
    std::vector<CatalogLine> purchases;    // bought from Polish suppliers
    std::vector<CatalogLine> eu_purchases; // bought from EU suppliers
};

const Catalog &demo_catalog(CompanyKind kind);

// The exemption basis of a "zw" line on a VAT payer's invoice.
inline const char *const kTrainingExemption = "art. 43 ust. 1 pkt 29 lit. b ustawy o VAT";

}  // namespace tarvalo::demo
