#pragma once
// Result records of RevenueService and their JSON form (the member names are
// the ones the declarations screen and the CLI read).
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarvalo {

// A rate as a key: the shortest decimal form that reads back as the same
// number, with at least one decimal ("0.23", "0.125", "0.0").
QString rate_key(double rate);

// (VAT rate, lump-sum rate) as stored on the items; either may be empty.
using RatePair = std::pair<std::optional<double>, std::optional<double>>;
struct SalesAmounts {
    double net = 0.0;
    double gross = 0.0;
};
using SalesBreakdown = std::map<RatePair, SalesAmounts>;

struct LumpSumDetail {
    double rate = 0.0;
    double revenue = 0.0;
    double tax_calculated = 0.0;  // unrounded
    long long tax_due = 0;        // whole złoty
};
struct MonthlySummary {
    double total_revenue = 0.0;
    long long total_tax_rounded = 0;  // sum of the per-rate whole amounts
    std::vector<LumpSumDetail> details;  // ascending rate
};

struct YtdTaxSummary {
    double total_revenue = 0.0;
    double total_tax_exact = 0.0;
    long long total_tax_rounded = 0;  // the exact sum, rounded once
    std::map<double, double> details;  // lump-sum rate -> unrounded tax of the period
};

struct RateTotals {
    double net = 0.0;
    double gross = 0.0;
    double vat = 0.0;
};
struct SalesStats {
    double net = 0.0;
    double gross = 0.0;
    double vat = 0.0;
    std::map<QString, RateTotals> rates;  // rate_key of the VAT rate, or "Inne"
};

struct PurchaseTotals {
    double net = 0.0;
    double gross = 0.0;
};

struct VatBucket {
    double net = 0.0;
    double vat = 0.0;
};
struct VatRegisterSummary {
    struct Sales {
        double net = 0.0;
        double vat = 0.0;
        double gross = 0.0;
        // Always the five keys "0.23", "0.08", "0.05", "0.0", "other", in this order.
        std::vector<std::pair<QString, VatBucket>> breakdown;
    } sales;
    struct Purchases {
        double net = 0.0;
        double vat = 0.0;
        double gross = 0.0;
    } purchases;
    struct Balance {
        double vat_due = 0.0;
    } balance;
};

// "OK", "WARNING" or "BLOCKED"; current and limit are absent when the check does not apply.
struct VatLimitStatus {
    QString status = QStringLiteral("OK");
    QString message;
    std::optional<double> current;
    std::optional<double> limit;
};

// Compact JSON text with the members in the order of the records above (a
// QJsonObject would sort them, and the VAT buckets have an order of their own).
QString to_json(const MonthlySummary &s);
QString to_json(const YtdTaxSummary &s);
QString to_json(const SalesStats &s);
QString to_json(const VatRegisterSummary &s);
QString to_json(const VatLimitStatus &s);

// A JSON object of members whose values are JSON texts already, in the order given.
QString json_object_text(const std::vector<std::pair<QString, QString>> &members);

}  // namespace tarvalo
