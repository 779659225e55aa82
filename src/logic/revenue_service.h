#pragma once
// Revenue, VAT and lump-sum tax figures of a month, and the status of the VAT
// exemption limit. Reads only, inside the caller's session.
//
// A service reads each month's sales once and answers every later figure of
// that month from that reading, so the figures of a year cost one pass over its
// sales and agree with each other. Build a new service (one per screen action)
// to see invoices written after its first question.
#include "database/session.h"
#include "logic/revenue_records.h"

#include <map>
#include <optional>

namespace tarvalo {

class RevenueService {
public:
    explicit RevenueService(Session &session) : session_(session) {}

    // Net sales of the year as the exemption limit counts them (0: the current
    // year): those whose place of supply is Poland; a correction counts as the
    // change it makes to the document before it (its original, or the earlier correction).
    double get_ytd_revenue(int year = 0);
    // The exemption status of the year (0: the current one), its sales or `current_revenue`
    // against the limit, proportional when the activity began in that year.
    VatLimitStatus check_vat_limit_status(std::optional<double> current_revenue = std::nullopt, int year = 0);

    // Sales of a month by (VAT rate, lump-sum rate); a correction counts as its
    // own items minus those of the document before it.
    SalesBreakdown _get_period_sales_breakdown(int year, int month);
    MonthlySummary get_monthly_summary(int year, int month);
    YtdTaxSummary get_ytd_tax_summary(int year, int month_end);
    SalesStats get_monthly_sales_stats(int year, int month);
    VatRegisterSummary get_vat_register_summary(int year, int month);

    // A month's purchases in złoty, a correction counted as the change it makes.
    PurchaseTotals get_month_purchases(int year, int month);

    enum class Reads { SALES = 1, PURCHASES = 2, BOTH = 3 };
    // Reads the sales and/or purchases of months first..last of a year at once, for
    // the later questions about any of those months. The months asked about one
    // by one are read the same way, a month at a time.
    void read_months(int year, int first_month, int last_month, Reads reads = Reads::BOTH);

private:
    // A month's purchases in złoty: its own documents, its corrections, and the
    // documents those corrections change.
    struct PurchaseParts {
        double plain_net = 0.0, plain_gross = 0.0;
        double corrections_net = 0.0, corrections_gross = 0.0;
        double parents_net = 0.0, parents_gross = 0.0;
    };
    using MonthKey = std::pair<int, int>;  // (year, month)
    const SalesBreakdown &month_breakdown(int year, int month);
    const PurchaseParts &month_purchases(int year, int month);
    void read_sales(int year, int first_month, int last_month);
    void read_purchases(int year, int first_month, int last_month);

    Session &session_;
    std::map<MonthKey, SalesBreakdown> breakdowns_;  // sales read
    std::map<MonthKey, PurchaseParts> purchases_;   // purchases read
};

// The lump-sum summary of one month's breakdown.
MonthlySummary summarize_lump_sum(const SalesBreakdown &breakdown);
// The VAT register of one month: its sales' breakdown, its purchases.
VatRegisterSummary vat_register_summary(const SalesBreakdown &sales, const PurchaseTotals &purchases);

}  // namespace tarvalo
