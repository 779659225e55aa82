#pragma once
// What a reported document adds to a JPK file: its net and VAT per rate class,
// a correction as the difference to the document before it, amounts in the
// invoice's currency or converted to złoty at the rate the invoice states.
#include "logic/jpk_documents.h"

#include <map>
#include <optional>

namespace tarvalo {

// The rate classes the JPK files know, each with its own fields.
enum class RateClass {
    Exempt,           // "zw"
    Outside,          // "np.": outside the country
    OutsideServices,  // "np. u p.": services of art. 100 ust. 1 pkt 4
    Zero,             // 0 % in the country
    Wdt,              // "0% wdt": intra-Community supply
    Export,           // "0% exp"
    Reduced5,
    Reduced8,         // 7 % or 8 %
    Basic23,          // 22 % or 23 %
    ReverseCharge,    // "oo"
};

// The class of an item of `reported` by the line's rate kind (the marks of
// `reported` decide for a 0 % line of the country); nullopt for a rate no
// field takes.
std::optional<RateClass> rate_class(const InvoiceItem &item, const Invoice &reported);

// Whole grosze, from the one computation of the invoice's amounts.
struct NetVat {
    double net = 0.0;
    double vat = 0.0;
    double vat_pln = 0.0;  // the VAT in złoty at the invoice's rate, whatever the currency asked
};
using ClassAmounts = std::map<RateClass, NetVat>;

enum class AmountCurrency { Own, Pln };

// Złoty per unit of the invoice's currency: 1 for PLN, else the stored rate.
// Throws JpkError for a foreign-currency invoice without a rate.
double pln_rate(const Invoice &invoice);

// The amounts `doc` reports: its items, minus those of the document before it
// when it is a correction. Throws JpkError naming the invoice for an item
// whose rate has no field.
ClassAmounts reported_amounts(const JpkDocumentSet &set, const JpkDocument &doc, AmountCurrency currency);

// Gross of an item set (net + VAT over every class).
double gross_of(const ClassAmounts &amounts);

}  // namespace tarvalo
