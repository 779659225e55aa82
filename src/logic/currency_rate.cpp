#include "logic/currency_rate.h"

namespace tarvalo {

bool is_pln(const QString &currency) {
    const QString code = currency.trimmed().toUpper();
    return code.isEmpty() || code == QLatin1String("PLN");
}

std::optional<double> stored_pln_rate(const Invoice &invoice) {
    if (is_pln(invoice.currency)) return 1.0;
    const double rate = invoice.currency_rate.value_or(0.0);
    if (!(rate > 0.0)) return std::nullopt;
    return rate;
}

QString pln_rate_sql(const QString &alias) {
    // The plain "PLN" (and NULL) settle at the first test: the sums evaluate this for every item row.
    return QStringLiteral("(CASE WHEN %1.currency <> 'PLN' AND %1.currency_rate > 0 "
                          "AND UPPER(TRIM(%1.currency)) NOT IN ('', 'PLN') THEN %1.currency_rate ELSE 1.0 END)")
        .arg(alias);
}

}  // namespace tarvalo
