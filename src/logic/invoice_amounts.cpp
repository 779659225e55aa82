/*
 * Works out an invoice's amounts in whole grosze, with integer arithmetic once the doubles are
 * scaled. The functions for stored invoices turn each item into an AmountLine, settling its unit
 * price and kind, and pass the lines with the złoty rate to compute_invoice_amounts. That walks
 * the lines in order with a running sum per rate, then adds the rates' sums into the invoice's
 * totals.
 */
#include "logic/invoice_amounts.h"

#include "logic/currency_rate.h"

namespace tarvalo {

namespace {
using i128 = __int128;

constexpr qint64 pow10(int n) {
    qint64 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// num / den rounded half away from zero (den > 0).
qint64 divide_half_up(i128 num, i128 den) {
    // Integer division cuts towards zero, so the sign is set aside first: -1501.5 becomes -1502,
    // the mirror of 1502.
    const bool negative = num < 0;
    const i128 m = negative ? -num : num;
    const i128 q = (m + den / 2) / den;
    return static_cast<qint64>(negative ? -q : q);
}

qint64 units(double value, int places) { return scaled_units(value, places).value_or(0); }

// quantity × price in grosze.
Money line_value(const AmountLine &l) {
    // Scaled by 10^6 and 10^8, the product can pass 64 bits, hence i128. Dividing by 10^12 leaves
    // grosze: 1.5 × 10.01 is 1501.5 grosze, so 15.02.
    const i128 product = i128(units(l.quantity, kQuantityPlaces)) * units(l.price, kPricePlaces);
    return Money::from_grosze(divide_half_up(product, i128(pow10(kQuantityPlaces + kPricePlaces - 2))));
}

// The VAT of a rate's sum: of the net (× r) or of the gross (× r / (1 + r)).
Money vat_of(Money sum, qint64 rate_units, Pricing pricing) {
    const i128 scale = pow10(kRatePlaces);
    // Gross 123.00 at 0.23 gives 12300 × 230000 / 1230000 = 2300 grosze. A gross-priced rate of -1
    // or lower has no positive divisor and yields zero VAT.
    const i128 den = pricing == Pricing::Net ? scale : scale + rate_units;
    if (den <= 0) return {};
    return Money::from_grosze(divide_half_up(i128(sum.grosze()) * rate_units, den));
}

struct Group {
    RateAmounts sums;
    qint64 rate_units = 0;
    Money running;      // the lines' values so far
    Money running_vat;  // the VAT of `running`
};
}  // namespace

Money converted(Money value, double factor) {
    const i128 f = units(factor, kRatePlaces);
    return Money::from_grosze(divide_half_up(i128(value.grosze()) * f, pow10(kRatePlaces)));
}

InvoiceAmounts compute_invoice_amounts(const std::vector<AmountLine> &lines, Pricing pricing,
                                       std::optional<double> pln_rate) {
    InvoiceAmounts out;
    out.lines.reserve(lines.size());
    std::vector<Group> groups;
    for (const AmountLine &l : lines) {
        // Rates are compared as whole millionths, so tiny differences between doubles do not split
        // a group; equal rates of different kinds stay apart.
        const qint64 r = units(l.rate, kRatePlaces);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group &x) { return x.sums.kind == l.kind && x.rate_units == r; });
        if (g == groups.end()) {
            Group fresh;
            fresh.sums.kind = l.kind;
            fresh.sums.rate = l.rate;
            fresh.rate_units = r;
            g = groups.insert(groups.end(), fresh);
        }
        const Money value = line_value(l);
        g->running += value;
        const Money vat_so_far = vat_of(g->running, r, pricing);
        // Three net lines of 0.10 at 0.23 have running VAT 0.02, 0.05 and 0.07, so they get 0.02,
        // 0.03 and 0.02; rounding each alone would give 0.06 in all.
        const Money vat = vat_so_far - g->running_vat;
        g->running_vat = vat_so_far;
        LineAmounts a;
        a.vat = vat;
        a.net = pricing == Pricing::Net ? value : value - vat;
        a.gross = pricing == Pricing::Net ? value + vat : value;
        g->sums.net += a.net;
        g->sums.vat += a.vat;
        g->sums.gross += a.gross;
        out.lines.push_back(a);
    }
    out.rates.reserve(groups.size());
    for (Group &g : groups) {
        // Each rate is converted and rounded by itself and the total adds the results, so the
        // rates' złoty VAT adds up to the invoice's.
        g.sums.vat_pln = pln_rate ? converted(g.sums.vat, *pln_rate) : g.sums.vat;
        out.net += g.sums.net;
        out.vat += g.sums.vat;
        out.gross += g.sums.gross;
        out.vat_pln += g.sums.vat_pln;
        out.rates.push_back(g.sums);
    }
    return out;
}

Pricing pricing_of(const Invoice &invoice) {
    return invoice.price_type.trimmed().compare(QLatin1String("GROSS"), Qt::CaseInsensitive) == 0 ? Pricing::Gross
                                                                                                    : Pricing::Net;
}

RateKind line_kind(const InvoiceItem &item, const Invoice &invoice) {
    const double rate = item.vat_rate.value_or(0.0);
    RateKind kind = rate_kind_from_code(item.vat_rate_kind)
                        .value_or(legacy_rate_kind(item.vat_rate_name, rate, item.pkwiu));
    // Exempt is tested first and changes the kind, so an invoice with both marks counts as ZW.
    if (kind == RateKind::ZERO_KR && invoice.is_exempt) kind = RateKind::ZW;
    if (kind == RateKind::ZERO_KR && invoice.is_reverse_charge) kind = RateKind::OO;
    return kind;
}

AmountLine amount_line(const InvoiceItem &item, const Invoice &invoice) {
    AmountLine l;
    l.quantity = item.quantity.value_or(0.0);
    l.rate = item.vat_rate.value_or(0.0);
    l.kind = line_kind(item, invoice);
    if (pricing_of(invoice) == Pricing::Gross) {
        // A value of 10.00 for 3 pieces gives 3.33333333 at 8 places, which line_value rounds back
        // to 10.00. A zero quantity gets price 0, not a division by zero.
        l.price = item.gross_price ? *item.gross_price
                  : l.quantity != 0.0 ? item.gross_value / l.quantity
                                      : 0.0;
    } else {
        l.price = item.net_price;
    }
    return l;
}

InvoiceAmounts invoice_amounts(const Invoice &invoice, const std::vector<InvoiceItem> &items) {
    std::vector<AmountLine> lines;
    lines.reserve(items.size());
    for (const InvoiceItem &item : items) lines.push_back(amount_line(item, invoice));
    // A foreign invoice without a usable rate passes nullopt here, and its VAT then goes into
    // vat_pln unconverted.
    return compute_invoice_amounts(lines, pricing_of(invoice), stored_pln_rate(invoice));
}

InvoiceAmounts invoice_amounts(const Invoice &invoice, const std::vector<const InvoiceItem *> &items) {
    std::vector<AmountLine> lines;
    lines.reserve(items.size());
    for (const InvoiceItem *item : items) lines.push_back(amount_line(*item, invoice));
    return compute_invoice_amounts(lines, pricing_of(invoice), stored_pln_rate(invoice));
}

}  // namespace tarvalo
