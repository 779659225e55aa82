#pragma once
// The one computation of an invoice's amounts. Every place that shows, stores,
// sends or reports an amount (the editor's totals, saving, FA(3), the page,
// JPK, the figures) takes it from here; nothing else multiplies a price by a
// quantity or a rate.
//
// The rule (VAT act art. 106e ust. 10–11): a line's value is its quantity times
// its unit price, rounded half up to the grosz. Lines of one rate (kind and
// value) add up to the rate's sum; the rate's VAT is computed once from that
// sum, net × rate on a net-priced invoice, gross × rate / (1 + rate) on a
// gross-priced one, half up to the grosz. Each line gets its share of the
// rate's VAT so that the lines add up to the sums exactly: the VAT of the
// running sum less that of the sum before it. Quantities are exact to 6 places,
// prices to 8 and rates to 6, as the FA(3) schema holds them.
#include "database/models.h"
#include "logic/money.h"
#include "logic/rate_kind.h"

#include <optional>
#include <vector>

namespace tarvalo {

enum class Pricing { Net, Gross };

constexpr int kQuantityPlaces = 6;
constexpr int kPricePlaces = 8;
constexpr int kRatePlaces = 6;

struct AmountLine {
    double quantity = 0.0;
    double price = 0.0;  // the unit price the pricing names: net or gross
    double rate = 0.0;   // fraction, 0.23
    RateKind kind = RateKind::TAXED;
};

struct LineAmounts {
    Money net;
    Money vat;
    Money gross;
};

struct RateAmounts {
    RateKind kind = RateKind::TAXED;
    double rate = 0.0;
    Money net;
    Money vat;
    Money gross;
    Money vat_pln;  // the VAT in złoty at the invoice's rate (the VAT itself for PLN)
};

struct InvoiceAmounts {
    std::vector<LineAmounts> lines;  // in the order of the given lines
    std::vector<RateAmounts> rates;  // in the order each rate first appears
    Money net;
    Money vat;
    Money gross;
    Money vat_pln;
};

// `pln_rate`: złoty per unit of a foreign currency; none for PLN.
InvoiceAmounts compute_invoice_amounts(const std::vector<AmountLine> &lines, Pricing pricing,
                                       std::optional<double> pln_rate = std::nullopt);

// `value` (an amount) times an exact decimal factor such as a currency rate,
// half up to the grosz.
Money converted(Money value, double factor);

// --- stored invoices ---

// The pricing an invoice was issued with ("GROSS" in price_type).
Pricing pricing_of(const Invoice &invoice);

// The kind a stored line is counted as: its own stored kind (the rate's at
// issue), or for a line stored without one the kind its rate name had. A 0 %
// line of the country on an invoice marked exempt is exempt, and on one marked
// reverse charge it is reverse charge.
RateKind line_kind(const InvoiceItem &item, const Invoice &invoice);

// The line as the computation takes it: the unit price the invoice's pricing
// names (a gross-priced line stored before its gross price was kept: its gross
// value over its quantity).
AmountLine amount_line(const InvoiceItem &item, const Invoice &invoice);

// The amounts of a stored invoice's items, in the order given.
InvoiceAmounts invoice_amounts(const Invoice &invoice, const std::vector<InvoiceItem> &items);
// The same for items given by pointer (a writer's own line order).
InvoiceAmounts invoice_amounts(const Invoice &invoice, const std::vector<const InvoiceItem *> &items);

}  // namespace tarvalo
