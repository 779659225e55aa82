// Value formatting of the invoice page and the per-rate sums.
#include "logic/date_text.h"
#include "logic/money.h"
#include "presentation/page_fragments.h"

#include <QLocale>
#include <cmath>

namespace tarvalo::presentation::fragments {

QString html_text(const QString &value) {
    QString s = value.toHtmlEscaped();
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return s;
}

QString date_text(const QDateTime &value) { return format_date_pl(value); }

QString amount(double value) { return format_money_pl(value); }

QString currency_of(const Invoice &invoice) {
    return invoice.currency.trimmed().isEmpty() ? QStringLiteral("PLN") : invoice.currency.trimmed();
}

QString money(double value, const QString &currency) { return format_amount_pl(value, currency).toHtmlEscaped(); }

QString quantity_text(double value) {
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) &&
        !s.contains(QLatin1String("nan")))
        s += QLatin1String(".0");
    // The Polish decimal comma, as the amounts beside it.
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool is_sale(const Invoice &invoice) {
    return invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
}

QString rate_text(const InvoiceItem &item, const Invoice &invoice) {
    const QString name = item.vat_rate_name.trimmed().toLower();
    const double rate = item.vat_rate.value_or(0.0);
    if (invoice.type == InvoiceType::MARZA) return QStringLiteral("marża");
    if (invoice.is_exempt || item.pkwiu.compare(QLatin1String("zw"), Qt::CaseInsensitive) == 0 ||
        is_exempt_rate_name(name))
        return QStringLiteral("ZW");
    if (name == QLatin1String("np") || name == QLatin1String("np.")) return QStringLiteral("np.");
    // The law wants the words, not a rate of nought.
    if (is_reverse_charge_rate_name(name) || (invoice.is_reverse_charge && rate == 0.0))
        return QStringLiteral("odwrotne obciążenie");
    // Truncated toward zero; the nudge keeps 0.29 × 100 = 28.999… at 29.
    return QString::number(static_cast<long long>(std::trunc(rate * 100.0 + (rate >= 0 ? 1e-9 : -1e-9)))) +
           QLatin1Char('%');
}

std::vector<RateSum> rate_sums(const std::vector<InvoiceItem> &items, const Invoice &invoice) {
    std::vector<RateSum> sums;
    RateSum total{QStringLiteral("RAZEM")};
    for (const InvoiceItem &it : items) {
        const double net = it.quantity.value_or(0.0) * it.net_price;
        const double vat = it.gross_value - net;
        const QString rate = rate_text(it, invoice);
        auto at = std::find_if(sums.begin(), sums.end(), [&](const RateSum &s) { return s.rate == rate; });
        if (at == sums.end()) at = sums.insert(sums.end(), RateSum{rate});
        at->net += net;
        at->vat += vat;
        at->gross += it.gross_value;
        total.net += net;
        total.vat += vat;
        total.gross += it.gross_value;
    }
    sums.push_back(total);
    return sums;
}

}  // namespace tarvalo::presentation::fragments
