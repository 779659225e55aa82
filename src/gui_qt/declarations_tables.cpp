/*
 * Gathers a year's revenue and VAT figures and renders them into the tables of the declarations
 * screen. read_year_figures fills a YearFigures with sales, and read_vat_register adds the
 * purchase side to the same object, so it has to run second. The render functions work from that
 * object alone and do no database reading. Each one empties its table, adds the month rows with
 * running totals and ends with fit_rows, which needs the finished rows to measure the height. Row
 * buttons report back through callbacks supplied by the caller.
 */
#include "gui_qt/declarations_tables.h"

#include "gui_qt/status_colors.h"
#include "logic/money.h"
#include "logic/revenue_service.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace tarvalo::gui {

namespace {
// Indexed by month - 1, like the Roman numerals below. These names hold Polish letters and must be
// read as UTF-8, while the numerals are plain ASCII.
const char *const kMonths[] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień", "Maj",        "Czerwiec",
                               "Lipiec",  "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"};
const char *const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

// Makes a cell that can be selected but not edited, as the editable flag is left out.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}
QTableWidgetItem *amount_cell(double v, bool bold = false) {
    return cell(format_money(v, 2), Qt::AlignRight | Qt::AlignVCenter, bold);
}

// The column count must be set before the labels, because labels are given only to columns that
// exist. Removing the rows also removes the buttons placed in them.
void reset(QTableWidget *table, const QStringList &headers) {
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
}

// The last month a table shows: the current one in the current year.
int last_shown_month(int year, const QDate &today) { return year == today.year() ? today.month() : 12; }

// The 20th of the following month. addMonths carries over the year's end: December 2025 gives
// 20-01-2026.
QString due_date_text(int year, int month) {
    return QDate(year, month, 20).addMonths(1).toString(QStringLiteral("dd-MM-yyyy"));
}
}  // namespace

// Fixes the table's height to its content, so it must be called after the last row and cell widget
// are in place.
void fit_rows(QTableWidget *table) {
    // Cell buttons take their places now, not at the next paint.
    table->doItemsLayout();
    // The whole table is shown, so that the screen scrolls as one and
    // Tab walks the buttons in reading order.
    int h = table->horizontalHeader()->height() + 2 * table->frameWidth();
    // With a header of 30, a frame of 1 and twelve rows of 30 the height is 30 + 2 + 360 = 392.
    for (int r = 0; r < table->rowCount(); ++r) h += table->rowHeight(r);
    if (table->horizontalScrollBar()->isVisible() || table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        h += table->horizontalScrollBar()->sizeHint().height();
    table->setMinimumHeight(h);
    // The maximum leaves room for a horizontal scroll bar that appears later: with one 15 high,
    // 392 may grow to 407.
    table->setMaximumHeight(h + table->horizontalScrollBar()->sizeHint().height());
}

// Returns the warning first and the limit second, the order YearChart::show_year expects. Nothing
// is returned without a configuration, for a VAT payer or for an exemption based on the subject,
// and the limit bar is then hidden.
std::optional<std::pair<double, double>> watched_exemption_limit(const std::optional<CompanyConfig> &config) {
    if (!config || config->is_vat_payer || config->vat_exemption_subject_based) return std::nullopt;
    // A missing value and a stored 0 both fall back to the default. With no limit and a warning of
    // 150000 the result is 150000 and 200000.
    const double l = config->vat_exemption_limit.value_or(0) ? double(*config->vat_exemption_limit) : 200000.0;
    const double w = config->vat_warning_threshold.value_or(0) ? double(*config->vat_warning_threshold) : 180000.0;
    return std::make_pair(w, l);
}

// Collects the sales side of all twelve months, with month m stored at index m - 1. The VAT
// register stays empty here, and the year's total sales are filled only on request, so readers of
// either must allow for its absence.
YearFigures read_year_figures(Session &s, int year, bool with_ytd_sales) {
    YearFigures f;
    f.year = year;
    RevenueService revenue(s);
    revenue.read_months(year, 1, 12, RevenueService::Reads::SALES);
    for (int m = 1; m <= 12; ++m) {
        f.breakdown[m - 1] = revenue._get_period_sales_breakdown(year, m);
        // The lump-sum figures are derived from the breakdown just stored, so this line has to
        // follow it.
        f.lump_sum[m - 1] = summarize_lump_sum(f.breakdown[m - 1]);
        f.sales[m - 1] = revenue.get_monthly_sales_stats(year, m);
    }
    if (with_ytd_sales) f.ytd_sales = revenue.get_ytd_revenue(year);
    return f;
}

// Joins the purchases with the sales breakdowns already in f, which read_year_figures must have
// filled for the same year. The months are built in a local array and assigned at the end, so an
// exception on the way leaves f.vat as it was.
void read_vat_register(Session &s, YearFigures &f) {
    RevenueService revenue(s);
    revenue.read_months(f.year, 1, 12, RevenueService::Reads::PURCHASES);
    std::array<VatRegisterSummary, 12> vat;
    for (int m = 1; m <= 12; ++m) vat[m - 1] = vat_register_summary(f.breakdown[m - 1], revenue.get_month_purchases(f.year, m));
    f.vat = vat;
}

// The month must be 1 to 12, as the array is indexed without a check.
QString month_name(int month) { return QString::fromUtf8(kMonths[month - 1]); }

// The current month is not finished yet: on 15 March 2026 February 2026 and December 2025 are,
// while March 2026 is not.
bool month_finished(int year, int month, const QDate &today) {
    return year < today.year() || (year == today.year() && month < today.month());
}

void render_ppe_table(QTableWidget *table, const YearFigures &f, const QDate &today,
                      const std::function<void(int, long long)> &add_to_settlements) {
    reset(table, {QStringLiteral("Miesiąc"), QStringLiteral("Przychód (M-c)"), QStringLiteral("Przychód (Narastająco)"),
                  QStringLiteral("Podatek (PPE)"), QStringLiteral("Termin Płatności"), QStringLiteral("Akcja")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    double running = 0.0;
    for (int m = 1; m <= 12; ++m) {
        const MonthlySummary &s = f.lump_sum[m - 1];
        // Added before the skip below, so the running total covers every month. Revenue of 1000, 0
        // and 500 shows 1000, 1000 and 1500.
        running += s.total_revenue;
        const bool later = f.year == today.year() && m > today.month();
        // Later months of the current year appear only when they already have revenue or tax. Rows
        // can therefore be fewer than months, which is why the row index comes from rowCount and
        // not from m.
        if (later && s.total_revenue == 0.0 && s.total_tax_rounded == 0) continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, cell(month_name(m)));
        table->setItem(row, 1, cell(format_money(s.total_revenue, 2) + QStringLiteral(" zł"), Qt::AlignRight | Qt::AlignVCenter));
        table->setItem(row, 2, cell(format_money(running, 2) + QStringLiteral(" zł"), Qt::AlignRight | Qt::AlignVCenter));
        table->setItem(row, 3, cell(QString::number(s.total_tax_rounded) + QStringLiteral(" zł"), Qt::AlignRight | Qt::AlignVCenter, true));
        table->setItem(row, 4, cell(due_date_text(f.year, m), Qt::AlignCenter));
        // The empty item sits under the button or label, because the highlighting below calls
        // item() for all six columns and would get null here without it.
        table->setItem(row, 5, cell(QString()));
        if (month_finished(f.year, m, today)) {
            auto *button = new QPushButton(QStringLiteral("Dodaj do Rozrachunków"));
            button->setStyleSheet(QStringLiteral("font-size: 10px; padding: 2px;"));
            button->setAccessibleName(QStringLiteral("Dodaj do Rozrachunków: %1").arg(month_name(m)));
            // The tax is copied, since the click comes after this function has returned and f may
            // no longer exist. The table as the connection's context ends it when the table is
            // destroyed.
            const long long tax = s.total_tax_rounded;
            QObject::connect(button, &QPushButton::clicked, table, [add_to_settlements, m, tax] { add_to_settlements(m, tax); });
            table->setCellWidget(row, 5, button);
        } else {
            auto *label = new QLabel(QStringLiteral("W trakcie"));
            label->setStyleSheet(QStringLiteral("color: grey; font-size: 10px;"));
            table->setCellWidget(row, 5, label);
        }
        // The period whose tax is due on the 20th of this month.
        if (f.year == today.year() && today.month() > 1 && m == today.month() - 1) {
            for (int c = 0; c < 6; ++c) {
                QTableWidgetItem *item = table->item(row, c);
                item->setData(Qt::UserRole, true);
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                item->setToolTip(QStringLiteral("Aktualny okres rozliczeniowy"));
            }
        }
    }
    fit_rows(table);
}

// Builds one block of text per VAT rate. The key is a fraction, so 0.23 becomes 23%; a key that is
// not a number is labelled with a question mark.
QString sales_details_text(const SalesStats &stats) {
    QString text = QStringLiteral("Podsumowanie stawek VAT:\n\n");
    for (const auto &[key, t] : stats.rates) {
        bool ok = false;
        const double rate = key.toDouble(&ok);
        const QString label = ok && !key.isEmpty() ? format_money(rate * 100.0, 0) + QStringLiteral("%") : QStringLiteral("?");
        text += QStringLiteral("Stawka %1:\n  Netto: %2\n  VAT:   %3\n  Brutto:%4\n\n")
                    .arg(label, format_money(t.net, 2), format_money(t.vat, 2), format_money(t.gross, 2));
    }
    return text;
}

void render_sales_summary_table(QTableWidget *table, const YearFigures &f, const QDate &today,
                                const std::function<void(int)> &show_details) {
    reset(table, {QStringLiteral("Miesiąc"), QStringLiteral("Sprzedaż Netto"), QStringLiteral("VAT Należny"),
                  QStringLiteral("Sprzedaż Brutto"), QStringLiteral("Narastająco (Netto)"),
                  QStringLiteral("Narastająco (VAT)"), QStringLiteral("Akcja")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    double net = 0.0, vat = 0.0;
    // In the current year the table stops at the current month, and in any other year it shows
    // twelve rows. Months without sales keep their row, unlike in the PPE table.
    for (int m = 1; m <= last_shown_month(f.year, today); ++m) {
        const SalesStats &s = f.sales[m - 1];
        net += s.net;
        vat += s.vat;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, cell(month_name(m)));
        table->setItem(row, 1, amount_cell(s.net));
        table->setItem(row, 2, amount_cell(s.vat));
        table->setItem(row, 3, amount_cell(s.gross));
        table->setItem(row, 4, amount_cell(net));
        table->setItem(row, 5, amount_cell(vat));
        auto *button = new QPushButton(QStringLiteral("Szczegóły"));
        button->setAccessibleName(QStringLiteral("Szczegóły: %1").arg(month_name(m)));
        QObject::connect(button, &QPushButton::clicked, table, [show_details, m] { show_details(m); });
        table->setCellWidget(row, 6, button);
    }
    fit_rows(table);
}

// Fills seventeen columns, whose titles and cells are matched only by position. A change in one
// list has to be repeated in the other.
void render_vat_register_table(QTableWidget *table, const YearFigures &f, const QDate &today) {
    const QStringList titles = {
        "M-c",     "Sprzedaż\nNetto", "Sprzedaż\nVAT", "Sprzedaż\nBrutto", "23% Netto",      "23% VAT",
        "8% Netto",  "8% VAT",          "5% Netto",        "5% VAT",           "0%/ZW Netto",    "Inne Netto",
        "Zakup\nNetto", "Zakup\nVAT", "Zakup\nBrutto", "VAT Należny\n(Do Zapłaty)", "VAT\nNarastająco"};
    reset(table, titles);
    for (int c = 0; c < titles.size(); ++c) {
        // The titles are broken over two lines to keep the columns narrow; the tooltip gives the
        // same title on one line.
        table->horizontalHeaderItem(c)->setToolTip(QString(titles[c]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setMinimumSectionSize(60);
    table->horizontalHeader()->setStretchLastSection(true);
    double running = 0.0;
    // Until read_vat_register has filled f.vat the loop does not start, and the table shows only
    // its headers.
    for (int m = 1; m <= last_shown_month(f.year, today) && f.vat; ++m) {
        const VatRegisterSummary &v = (*f.vat)[m - 1];
        // Finds the month's figures for one rate by key. A rate without sales that month gives an
        // empty bucket, so its cells are still filled.
        auto bucket = [&v](const char *key) {
            for (const auto &[k, b] : v.sales.breakdown) {
                if (k == QLatin1String(key)) return b;
            }
            return VatBucket{};
        };
        // A negative balance lowers the running total: 100, -30 and 50 show as 100, 70 and 120.
        running += v.balance.vat_due;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, cell(QString::fromLatin1(kRoman[m - 1])));
        table->setItem(row, 1, amount_cell(v.sales.net, true));
        table->setItem(row, 2, amount_cell(v.sales.vat));
        table->setItem(row, 3, amount_cell(v.sales.gross));
        // The three rates take two columns each, net and then VAT, so c runs from 4 to 9 and the
        // fixed columns go on at 10. Another rate in this list would shift into them.
        int c = 4;
        for (const char *key : {"0.23", "0.08", "0.05"}) {
            table->setItem(row, c++, amount_cell(bucket(key).net));
            table->setItem(row, c++, amount_cell(bucket(key).vat));
        }
        table->setItem(row, 10, amount_cell(bucket("0.0").net));
        table->setItem(row, 11, amount_cell(bucket("other").net));
        table->setItem(row, 12, amount_cell(v.purchases.net));
        table->setItem(row, 13, amount_cell(v.purchases.vat));
        table->setItem(row, 14, amount_cell(v.purchases.gross));
        QTableWidgetItem *due = amount_cell(v.balance.vat_due, true);
        // VAT to pay is red and a surplus green, while exactly 0 keeps the normal colour. The
        // shade is chosen with the table's palette in mind.
        if (v.balance.vat_due > 0) due->setForeground(text_colour_on(Qt::red, table->palette()));
        if (v.balance.vat_due < 0) due->setForeground(text_colour_on(Qt::darkGreen, table->palette()));
        table->setItem(row, 15, due);
        table->setItem(row, 16, amount_cell(running, true));
    }
    fit_rows(table);
}

}  // namespace tarvalo::gui
