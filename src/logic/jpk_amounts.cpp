#include "logic/jpk_amounts.h"

#include "logic/currency_rate.h"
#include "logic/invoice_amounts.h"
#include "logic/jpk_error.h"
#include "logic/money.h"

#include <cmath>

namespace tarvalo {

namespace {
bool near(double a, double b) { return std::fabs(a - b) < 0.001; }

std::optional<RateClass> class_of(RateKind kind, double rate) {
    switch (kind) {
    case RateKind::ZERO_KR: return RateClass::Zero;
    case RateKind::ZERO_WDT: return RateClass::Wdt;
    case RateKind::ZERO_EX: return RateClass::Export;
    case RateKind::ZW: return RateClass::Exempt;
    case RateKind::NP_I: return RateClass::Outside;
    case RateKind::NP_II: return RateClass::OutsideServices;
    case RateKind::OO: return RateClass::ReverseCharge;
    case RateKind::TAXED: break;
    }
    if (near(rate, 0.05)) return RateClass::Reduced5;
    if (near(rate, 0.08) || near(rate, 0.07)) return RateClass::Reduced8;
    if (near(rate, 0.23) || near(rate, 0.22)) return RateClass::Basic23;
    return std::nullopt;
}

// The items of `doc` by the one computation, at its own pricing, classed by the
// marks of `reported`; `rate`: złoty per unit of its currency, `pln`: the
// amounts in złoty (else in the invoice's currency, with the VAT also in złoty).
ClassAmounts item_amounts(const JpkDocument &doc, const Invoice &reported, double rate, bool pln) {
    std::vector<AmountLine> lines;
    lines.reserve(doc.items.size());
    for (const InvoiceItem &item : doc.items) {
        if (!rate_class(item, reported)) {
            throw JpkError(QStringLiteral("Faktura %1 ma pozycję „%2” ze stawką VAT %3, dla której plik JPK nie ma pola. "
                                          "Popraw stawkę na fakturze, aby wygenerować plik.")
                               .arg(reported.number, item.product_name,
                                    item.vat_rate_name.isEmpty()
                                        ? format_money(item.vat_rate.value_or(0.0) * 100.0, 2) + QStringLiteral(" %")
                                        : item.vat_rate_name));
        }
        AmountLine line = amount_line(item, doc.invoice);
        line.kind = line_kind(item, reported);
        lines.push_back(line);
    }
    const InvoiceAmounts amounts = compute_invoice_amounts(lines, pricing_of(doc.invoice), rate);
    ClassAmounts out;
    for (const RateAmounts &r : amounts.rates) {
        NetVat &a = out[*class_of(r.kind, r.rate)];
        a.net += (pln ? converted(r.net, rate) : r.net).to_double();
        a.vat += (pln ? r.vat_pln : r.vat).to_double();
        a.vat_pln += r.vat_pln.to_double();
    }
    return out;
}
}  // namespace

std::optional<RateClass> rate_class(const InvoiceItem &item, const Invoice &reported) {
    return class_of(line_kind(item, reported), item.vat_rate.value_or(0.0));
}

double pln_rate(const Invoice &invoice) {
    if (const std::optional<double> rate = stored_pln_rate(invoice)) return *rate;
    throw JpkError(QStringLiteral("Faktura %1 jest wystawiona w walucie %2, ale nie ma kursu waluty. "
                                  "Uzupełnij kurs na fakturze, aby przeliczyć jej kwoty na złote.")
                       .arg(invoice.number, invoice.currency.trimmed().toUpper()));
}

ClassAmounts reported_amounts(const JpkDocumentSet &set, const JpkDocument &doc, AmountCurrency currency) {
    const bool pln = currency == AmountCurrency::Pln;
    if (doc.invoice.type != InvoiceType::KOREKTA) return item_amounts(doc, doc.invoice, pln_rate(doc.invoice), pln);
    // A correction converts at the rate of the invoice it corrects (art. 31a
    // ust. 2a), both its own state and the one before it.
    const auto corrected = doc.invoice.parent_id ? set.chain.find(*doc.invoice.parent_id) : set.chain.end();
    const Invoice &rate_of = corrected != set.chain.end() ? corrected->second.invoice : doc.invoice;
    const double factor = pln_rate(rate_of);
    ClassAmounts out = item_amounts(doc, doc.invoice, factor, pln);
    const JpkDocument *before = set.before(doc);
    if (!before) return out;
    // The earlier state is classed by the correction's own marks, so that a
    // mark changed by the correction does not move amounts between fields.
    for (const auto &[cls, a] : item_amounts(*before, doc.invoice, factor, pln)) {
        NetVat &o = out[cls];
        o.net -= a.net;
        o.vat -= a.vat;
        o.vat_pln -= a.vat_pln;
    }
    return out;
}

double gross_of(const ClassAmounts &amounts) {
    double g = 0.0;
    for (const auto &[cls, a] : amounts) g += a.net + a.vat;
    return g;
}

}  // namespace tarvalo
