#pragma once
// The year's figures of the declarations screen, read once per load (the VAT
// register's purchases when it is first shown), and the tables that show them
// (lump-sum tax, sales summary, VAT register).
#include "database/models.h"
#include "database/session.h"
#include "logic/revenue_records.h"

#include <QDate>
#include <array>
#include <functional>
#include <optional>
#include <utility>

class QTableWidget;

namespace tarvalo::gui {

struct YearFigures {
    int year = 0;
    std::array<SalesBreakdown, 12> breakdown;
    std::array<MonthlySummary, 12> lump_sum;
    std::array<SalesStats, 12> sales;
    // The VAT register needs the purchases too: read when it is first shown.
    std::optional<std::array<VatRegisterSummary, 12>> vat;
    // The year's net sales, as the exemption limit counts them; read only where a limit is watched.
    std::optional<double> ytd_sales;
};
// The (warning, limit) of the VAT exemption the company watches; none for a VAT payer.
std::optional<std::pair<double, double>> watched_exemption_limit(const std::optional<CompanyConfig> &config);
// The year's sales figures (and its net sales with `with_ytd_sales`).
YearFigures read_year_figures(Session &s, int year, bool with_ytd_sales);
// Adds the VAT register of the year's months: their sales with their purchases.
void read_vat_register(Session &s, YearFigures &f);

// "Styczeń" .. "Grudzień".
QString month_name(int month);
// Whether the month is over: a past year, or a month before the current one.
bool month_finished(int year, int month, const QDate &today);

// Lays out a table's cells and sizes it to show every row.
void fit_rows(QTableWidget *table);

void render_ppe_table(QTableWidget *table, const YearFigures &f, const QDate &today,
                      const std::function<void(int month, long long tax)> &add_to_settlements);
void render_sales_summary_table(QTableWidget *table, const YearFigures &f, const QDate &today,
                                const std::function<void(int month)> &show_details);
// The text of the "Szczegóły sprzedaży" box of a month.
QString sales_details_text(const SalesStats &stats);
void render_vat_register_table(QTableWidget *table, const YearFigures &f, const QDate &today);

}  // namespace tarvalo::gui
