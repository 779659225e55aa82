#pragma once
// Revenue, VAT and lump-sum tax figures of a month, and the status of the VAT
// exemption limit. Reads only, inside the caller's session; every sum is a
// grouped aggregate computed by the database.
#include "database/session.h"
#include "logic/revenue_records.h"

#include <map>
#include <optional>

namespace tarvalo {

class RevenueService {
public:
    explicit RevenueService(Session &session) : session_(session) {}

    // Net sales of the year (0: the current year), corrections with their own totals.
    double get_ytd_revenue(int year = 0);
    VatLimitStatus check_vat_limit_status(std::optional<double> current_revenue = std::nullopt);

    // Sales of a month by (VAT rate, lump-sum rate); a correction counts as its
    // own items minus those of the invoice it corrects.
    SalesBreakdown _get_period_sales_breakdown(int year, int month);
    MonthlySummary get_monthly_summary(int year, int month);
    YtdTaxSummary get_ytd_tax_summary(int year, int month_end);
    SalesStats get_monthly_sales_stats(int year, int month);
    VatRegisterSummary get_vat_register_summary(int year, int month);

private:
    // The breakdowns of months first..last of a year, in three queries.
    std::map<int, SalesBreakdown> sales_breakdowns(int year, int first_month, int last_month);

    Session &session_;
};

// The lump-sum summary of one month's breakdown.
MonthlySummary summarize_lump_sum(const SalesBreakdown &breakdown);

}  // namespace tarvalo
