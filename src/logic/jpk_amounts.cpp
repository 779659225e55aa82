#include "logic/jpk_amounts.h"

#include "logic/currency_rate.h"
#include "logic/jpk_error.h"
#include "logic/money.h"

#include <cmath>

namespace tarvalo {

namespace {
bool near(double a, double b) { return std::fabs(a - b) < 0.001; }

ClassAmounts item_amounts(const JpkDocument &doc, const Invoice &reported, double factor) {
    ClassAmounts out;
    for (const InvoiceItem &item : doc.items) {
        const auto cls = rate_class(item, reported);
        if (!cls) {
            throw JpkError(QStringLiteral("Faktura %1 ma pozycję „%2” ze stawką VAT %3, dla której plik JPK nie ma pola. "
                                          "Popraw stawkę na fakturze, aby wygenerować plik.")
                               .arg(reported.number, item.product_name,
                                    item.vat_rate_name.isEmpty()
                                        ? format_money(item.vat_rate.value_or(0.0) * 100.0, 2) + QStringLiteral(" %")
                                        : item.vat_rate_name));
        }
        const double net = item.quantity.value_or(0.0) * item.net_price;
        NetVat &a = out[*cls];
        a.net += net * factor;
        a.vat += (item.gross_value - net) * factor;
    }
    return out;
}
}  // namespace

std::optional<RateClass> rate_class(const InvoiceItem &item, const Invoice &reported) {
    const QString name = item.vat_rate_name.trimmed().toLower();
    if (name == QLatin1String("oo") || name == QStringLiteral("odwrotne obciążenie")) return RateClass::ReverseCharge;
    const double rate = item.vat_rate.value_or(0.0);
    if (rate == 0.0) {
        if (name.contains(QLatin1String("zw")) || item.pkwiu.trimmed().compare(QLatin1String("zw"), Qt::CaseInsensitive) == 0)
            return RateClass::Exempt;
        if (name.startsWith(QLatin1String("np")))
            return name.contains(QLatin1String("u p")) || name.contains(QStringLiteral("usł")) ? RateClass::OutsideServices
                                                                                              : RateClass::Outside;
        if (name.contains(QLatin1String("wdt"))) return RateClass::Wdt;
        if (name.contains(QLatin1String("exp"))) return RateClass::Export;
        if (reported.is_exempt) return RateClass::Exempt;
        if (reported.is_reverse_charge) return RateClass::ReverseCharge;
        return RateClass::Zero;
    }
    if (near(rate, 0.05)) return RateClass::Reduced5;
    if (near(rate, 0.08) || near(rate, 0.07)) return RateClass::Reduced8;
    if (near(rate, 0.23) || near(rate, 0.22)) return RateClass::Basic23;
    return std::nullopt;
}

double pln_rate(const Invoice &invoice) {
    if (const std::optional<double> rate = stored_pln_rate(invoice)) return *rate;
    throw JpkError(QStringLiteral("Faktura %1 jest wystawiona w walucie %2, ale nie ma kursu waluty. "
                                  "Uzupełnij kurs na fakturze, aby przeliczyć jej kwoty na złote.")
                       .arg(invoice.number, invoice.currency.trimmed().toUpper()));
}

ClassAmounts reported_amounts(const JpkDocumentSet &set, const JpkDocument &doc, AmountCurrency currency) {
    const bool pln = currency == AmountCurrency::Pln;
    if (doc.invoice.type != InvoiceType::KOREKTA) return item_amounts(doc, doc.invoice, pln ? pln_rate(doc.invoice) : 1.0);
    // A correction converts at the rate of the invoice it corrects (art. 31a
    // ust. 2a), both its own state and the one before it.
    const auto corrected = doc.invoice.parent_id ? set.chain.find(*doc.invoice.parent_id) : set.chain.end();
    const Invoice &rate_of = corrected != set.chain.end() ? corrected->second.invoice : doc.invoice;
    const double factor = pln ? pln_rate(rate_of) : 1.0;
    ClassAmounts out = item_amounts(doc, doc.invoice, factor);
    const JpkDocument *before = set.before(doc);
    if (!before) return out;
    // The earlier state is classed by the correction's own marks, so that a
    // mark changed by the correction does not move amounts between fields.
    for (const auto &[cls, a] : item_amounts(*before, doc.invoice, factor)) {
        NetVat &o = out[cls];
        o.net -= a.net;
        o.vat -= a.vat;
    }
    return out;
}

double gross_of(const ClassAmounts &amounts) {
    double g = 0.0;
    for (const auto &[cls, a] : amounts) g += a.net + a.vat;
    return g;
}

}  // namespace tarvalo
