#include "invoicing/rate_table.h"

#include <cmath>

namespace tarvalo {

const std::vector<VatRate> &default_vat_rates() {
    static const std::vector<VatRate> rates = [] {
        const std::pair<const char *, double> rows[] = {{"23%", 0.23}, {"8%", 0.08},     {"5%", 0.05},
                                                        {"0% wdt", 0.0}, {"0% exp", 0.0}, {"zw", 0.0},
                                                        {"oo", 0.0},    {"np.", 0.0},    {"np. u p.", 0.0}};
        std::vector<VatRate> out;
        for (const auto &[name, rate] : rows) {
            VatRate r;
            r.name = QString::fromUtf8(name);
            r.rate = rate;
            out.push_back(r);
        }
        return out;
    }();
    return rates;
}

std::vector<VatRate> vat_rates_seeded(Session &session) {
    std::vector<VatRate> rates = session.select<VatRate>();
    if (!rates.empty()) return rates;
    for (VatRate r : default_vat_rates()) session.insert(r);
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
        if (std::abs(r.rate.value_or(0.0) - rate) < 0.001) return r;
    }
    return std::nullopt;
}

}  // namespace tarvalo
