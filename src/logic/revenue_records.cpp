#include "logic/revenue_records.h"

#include <QJsonArray>
#include <QLocale>

namespace tarvalo {

QString rate_key(double rate) {
    QString text = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QJsonObject to_json(const MonthlySummary &s) {
    QJsonArray details;
    for (const auto &d : s.details) {
        details.append(QJsonObject{{QStringLiteral("rate"), d.rate},
                                   {QStringLiteral("revenue"), d.revenue},
                                   {QStringLiteral("tax_calculated"), d.tax_calculated},
                                   {QStringLiteral("tax_due"), static_cast<qint64>(d.tax_due)}});
    }
    return {{QStringLiteral("total_revenue"), s.total_revenue},
            {QStringLiteral("total_tax_rounded"), static_cast<qint64>(s.total_tax_rounded)},
            {QStringLiteral("details"), details}};
}

QJsonObject to_json(const YtdTaxSummary &s) {
    QJsonObject details;
    for (const auto &[rate, tax] : s.details) details.insert(rate_key(rate), tax);
    return {{QStringLiteral("total_revenue"), s.total_revenue},
            {QStringLiteral("total_tax_exact"), s.total_tax_exact},
            {QStringLiteral("total_tax_rounded"), static_cast<qint64>(s.total_tax_rounded)},
            {QStringLiteral("details"), details}};
}

QJsonObject to_json(const SalesStats &s) {
    QJsonObject rates;
    for (const auto &[key, t] : s.rates) {
        rates.insert(key, QJsonObject{{QStringLiteral("net"), t.net},
                                      {QStringLiteral("gross"), t.gross},
                                      {QStringLiteral("vat"), t.vat}});
    }
    return {{QStringLiteral("net"), s.net},
            {QStringLiteral("gross"), s.gross},
            {QStringLiteral("vat"), s.vat},
            {QStringLiteral("rates"), rates}};
}

QJsonObject to_json(const VatRegisterSummary &s) {
    QJsonObject breakdown;
    for (const auto &[key, b] : s.sales.breakdown) {
        breakdown.insert(key, QJsonObject{{QStringLiteral("net"), b.net}, {QStringLiteral("vat"), b.vat}});
    }
    return {{QStringLiteral("sales"), QJsonObject{{QStringLiteral("net"), s.sales.net},
                                                  {QStringLiteral("vat"), s.sales.vat},
                                                  {QStringLiteral("gross"), s.sales.gross},
                                                  {QStringLiteral("breakdown"), breakdown}}},
            {QStringLiteral("purchases"), QJsonObject{{QStringLiteral("net"), s.purchases.net},
                                                      {QStringLiteral("vat"), s.purchases.vat},
                                                      {QStringLiteral("gross"), s.purchases.gross}}},
            {QStringLiteral("balance"), QJsonObject{{QStringLiteral("vat_due"), s.balance.vat_due}}}};
}

QJsonObject to_json(const VatLimitStatus &s) {
    QJsonObject o{{QStringLiteral("status"), s.status}, {QStringLiteral("message"), s.message}};
    if (s.current) o.insert(QStringLiteral("current"), *s.current);
    if (s.limit) o.insert(QStringLiteral("limit"), *s.limit);
    return o;
}

}  // namespace tarvalo
