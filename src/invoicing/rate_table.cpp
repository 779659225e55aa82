/*
 * Reads the VAT rate table, seeding it when it is empty, and holds the lookups, text conversions
 * and usage counts that go with rates. The lookups search a vector the caller has already loaded,
 * while the counts query the stored invoice lines. Rates are held as fractions and typed or shown
 * in per cent, so rate_from_percent and percent_text convert in opposite directions.
 */
#include "invoicing/rate_table.h"

#include "database/default_rates.h"
#include "logic/invoice_amounts.h"
#include "logic/money.h"

#include <cmath>

namespace tarvalo {

std::vector<VatRate> vat_rates_seeded(Session &session) {
    std::vector<VatRate> rates = session.select<VatRate>();
    if (!rates.empty()) return rates;
    seed_default_vat_rates(session);
    session.commit();
    return session.select<VatRate>();
}

std::optional<VatRate> rate_named(const std::vector<VatRate> &rates, const QString &name) {
    for (const VatRate &r : rates) {
        if (r.name == name) return r;
    }
    return std::nullopt;
}

std::optional<VatRate> rate_valued(const std::vector<VatRate> &rates, double rate) {
    for (const VatRate &r : rates) {
        // A rate stored without a value compares as 0, so a search for 0 can find it; the first
        // match in the vector's order wins.
        if (std::abs(r.rate.value_or(0.0) - rate) < 0.001) return r;
    }
    return std::nullopt;
}

RateKind rate_kind_of(const VatRate &rate) {
    return rate_kind_from_code(rate.kind).value_or(legacy_rate_kind(rate.name, rate.rate.value_or(0.0)));
}

std::optional<double> rate_from_percent(const QString &text) {
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    // A lone "%" is empty once its sign is cut, and counts as no value rather than as 0.
    if (t.trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const double percent = parse_amount(t, &ok);
    if (!ok || percent < 0.0 || percent > 100.0) return std::nullopt;
    // The per cent as the exact decimal typed (to the rate's six places), then the fraction nearest to it.
    const std::optional<qint64> units = scaled_units(percent, kRatePlaces - 2);
    if (!units) return std::nullopt;
    // "8,5" gives 85000 units at four places, and 85000 / 1e6 is 0.085.
    return double(*units) / 1e6;
}

QString percent_text(double rate) {
    QString t = format_exact(rate * 100.0, kRatePlaces - 2, 0);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t + QLatin1Char('%');
}

qint64 lines_using_vat_rate(Session &session, const QString &name) {
    return session.scalar(QStringLiteral("SELECT count(*) FROM invoice_items WHERE vat_rate_name = ?"), {name}).toLongLong();
}

qint64 lines_using_lump_sum_rate(Session &session, double rate) {
    return session.scalar(QStringLiteral("SELECT count(*) FROM invoice_items WHERE abs(lump_sum_rate - ?) < 1e-9"), {rate})
        .toLongLong();
}

bool rate_name_taken(const QStringList &names, const QString &name) {
    const QString wanted = name.trimmed();
    for (const QString &n : names) {
        if (n.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace tarvalo
