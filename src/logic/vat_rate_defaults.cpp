/*
 * Holds the starting VAT rates and writes them when the table turns out to be empty. A table with
 * even one rate is returned as it stands.
 */
#include "logic/vat_rate_defaults.h"

#include <QLoggingCategory>

namespace tarvalo {

namespace {
Q_LOGGING_CATEGORY(lcRates, "logic.vat_rates")
}

std::vector<VatRate> default_vat_rates() {
    // Rates are fractions, 0.23 for 23%. The six zero rates differ only in name, so the name must
    // be kept to tell them apart.
    const std::pair<const char *, double> rows[] = {{"23%", 0.23}, {"8%", 0.08},  {"5%", 0.05},
                                                    {"0% wdt", 0.0}, {"0% exp", 0.0}, {"zw", 0.0},
                                                    {"oo", 0.0},  {"np.", 0.0}, {"np. u p.", 0.0}};
    std::vector<VatRate> out;
    for (const auto &[name, rate] : rows) {
        VatRate r;
        r.name = QString::fromUtf8(name);
        r.rate = rate;
        out.push_back(r);
    }
    return out;
}

std::vector<VatRate> vat_rates_seeded(Session &session) {
    std::vector<VatRate> rates = session.select<VatRate>();
    if (!rates.empty()) return rates;
    try {
        for (VatRate r : default_vat_rates()) session.insert(r);
        session.commit();
    } catch (const std::exception &e) {
        qCWarning(lcRates).noquote() << QStringLiteral("Error seeding VAT rates: %1").arg(QString::fromUtf8(e.what()));
        session.rollback();
    }
    // Read back from the table, so the caller gets the stored rows and not the defaults built in
    // memory.
    return session.select<VatRate>();
}

}  // namespace tarvalo
