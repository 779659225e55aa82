// Value formatting of the invoice page and the per-rate sums.
#include "logic/currency_rate.h"
#include "logic/date_text.h"
#include "logic/invoice_amounts.h"
#include "logic/money.h"
#include "presentation/page_fragments.h"

#include <QLocale>
#include <cmath>

namespace tarvalo::presentation::fragments {

// Escaping has to run before the break tags go in, or the tags themselves would be escaped and
// printed as text. CRLF is folded to LF first, so a Windows line end gives one break and leaves no
// carriage return behind.
QString html_text(const QString &value) {
    QString s = value.toHtmlEscaped();
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return s;
}

QString date_text(const QDateTime &value) { return format_date_pl(value); }

QString amount(double value) { return format_money_pl(value); }

// A currency of blanks counts as empty. The letter case is kept as stored, so a comparison with
// PLN has to ignore case, as tax_notes does.
QString currency_of(const Invoice &invoice) {
    return invoice.currency.trimmed().isEmpty() ? QStringLiteral("PLN") : invoice.currency.trimmed();
}

QString money(double value, const QString &currency) { return format_amount_pl(value, currency).toHtmlEscaped(); }

// 2 becomes "2,0" and 0.5 becomes "0,5". A text with an exponent, inf or nan gets no added
// fraction, which would make nonsense such as "1e+20,0".
QString quantity_text(double value) {
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) &&
        !s.contains(QLatin1String("nan")))
        s += QLatin1String(".0");
    // The Polish decimal comma, as the amounts beside it.
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// An invoice stored without a category counts as a sale.
bool is_sale(const Invoice &invoice) {
    return invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
}

// Margin and exemption hold for the whole invoice, so they are decided before the line's own kind.
// The returned text is also a key: rate_sums groups by it and tax_notes compares it with "ZW" and
// the reverse charge wording, so a text changed here must be changed there too.
QString rate_text(const InvoiceItem &item, const Invoice &invoice) {
    const double rate = item.vat_rate.value_or(0.0);
    if (invoice.type == InvoiceType::MARZA) return QStringLiteral("marża");
    if (invoice.is_exempt) return QStringLiteral("ZW");
    switch (line_kind(item, invoice)) {
    case RateKind::ZW: return QStringLiteral("ZW");
    case RateKind::NP_I:
    case RateKind::NP_II: return QStringLiteral("np.");
    // The law wants the words, not a rate of nought.
    case RateKind::OO: return QStringLiteral("odwrotne obciążenie");
    case RateKind::ZERO_KR:
    case RateKind::ZERO_WDT:
    case RateKind::ZERO_EX:
    case RateKind::TAXED: break;
    }
    // Truncated toward zero; the nudge keeps 0.29 × 100 = 28.999… at 29.
    return QString::number(static_cast<long long>(std::trunc(rate * 100.0 + (rate >= 0 ? 1e-9 : -1e-9)))) +
           QLatin1Char('%');
}

std::vector<LineAmounts> line_amounts(const std::vector<InvoiceItem> &items, const Invoice &invoice) {
    return invoice_amounts(invoice, items).lines;
}

std::vector<RateSum> rate_sums(const std::vector<InvoiceItem> &items, const Invoice &invoice) {
    // The lines add up to the sums of their rates, so summing them per text
    // gives the computation's own per-rate sums.
    const InvoiceAmounts amounts = invoice_amounts(invoice, items);
    const std::optional<double> pln = stored_pln_rate(invoice);
    std::vector<RateSum> sums;
    RateSum total{QStringLiteral("RAZEM")};
    for (size_t i = 0; i < items.size(); ++i) {
        const LineAmounts &a = amounts.lines[i];
        const QString rate = rate_text(items[i], invoice);
        auto at = std::find_if(sums.begin(), sums.end(), [&](const RateSum &s) { return s.rate == rate; });
        // A new rate goes to the end, which keeps the order of first occurrence.
        if (at == sums.end()) at = sums.insert(sums.end(), RateSum{rate});
        at->net += a.net.to_double();
        at->vat += a.vat.to_double();
        at->gross += a.gross.to_double();
    }
    for (RateSum &s : sums) {
        // Without a stored rate the VAT is taken over unconverted. The PLN total adds up the
        // converted parts instead of converting the summed VAT, so it agrees with the per-rate
        // figures printed beside it.
        s.vat_pln = pln ? converted(Money::from_double(s.vat), *pln).to_double() : s.vat;
        total.net += s.net;
        total.vat += s.vat;
        total.gross += s.gross;
        total.vat_pln += s.vat_pln;
    }
    // The total is added even when there are no items, so the result is never empty: callers may
    // use back() for the total and stop their loops one entry earlier.
    sums.push_back(total);
    return sums;
}

}  // namespace tarvalo::presentation::fragments
