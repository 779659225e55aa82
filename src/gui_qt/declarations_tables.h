#pragma once
// The year's figures of the declarations screen, read once per load, and the
// tables that show them (lump-sum tax, sales summary, VAT register).
#include "database/session.h"
#include "logic/revenue_records.h"

#include <QDate>
#include <array>
#include <functional>

class QTableWidget;

namespace tarvalo::gui {

struct YearFigures {
    int year = 0;
    std::array<MonthlySummary, 12> lump_sum;
    std::array<SalesStats, 12> sales;
    std::array<VatRegisterSummary, 12> vat;
    double ytd_sales = 0.0;  // the year's net sales, as the exemption limit counts them
};
YearFigures read_year_figures(Session &s, int year);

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
