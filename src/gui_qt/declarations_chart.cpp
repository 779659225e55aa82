/*
 * Draws the year's monthly net sales and output VAT as paired bars, with a progress bar below that
 * sets the year's sales against the exemption limit. The chart, its bar sets and axes are made
 * once in the constructor, and show_year then only replaces values, rescales the axis and shows or
 * hides the limit bar. LimitBar stores the warning threshold as a fraction of the limit and paints
 * it as a line over the ordinary progress bar.
 */
#include "gui_qt/declarations_chart.h"

#include "logic/money.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvalo::gui {

LimitBar::LimitBar(QWidget *parent) : QProgressBar(parent) {
    // A thousand steps let the bar move by a tenth of a percent.
    setRange(0, 1000);
    setTextVisible(true);
    setFocusPolicy(Qt::NoFocus);
}

// Both fractions are held within 0 to 1, and a limit of 0 gives 0 for both instead of a division
// by zero. Sales of 150000 with a warning at 180000 and a limit of 200000 set the value to 750 and
// the mark to 0.9. The text keeps the real amounts even when sales exceed the limit.
void LimitBar::set_values(double sales, double warning, double limit) {
    const double fraction = limit > 0 ? std::clamp(sales / limit, 0.0, 1.0) : 0.0;
    warning_fraction_ = limit > 0 ? std::clamp(warning / limit, 0.0, 1.0) : 0.0;
    setValue(int(fraction * 1000));
    setFormat(QStringLiteral("%1 zł z %2 zł").arg(format_money_pl(sales, 2), format_money_pl(limit, 2)));
    setToolTip(QStringLiteral("Próg ostrzegawczy: %1 zł").arg(format_money_pl(warning, 2)));
    // When only the threshold changes, the bar's value and text may stay the same, so the repaint
    // is asked for explicitly.
    update();
}

// The base class paints first, otherwise the bar would cover the mark. At a fraction of 0.9 and a
// width of 400 the line stands at x = 360.
void LimitBar::paintEvent(QPaintEvent *event) {
    QProgressBar::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(QColor(0xE0, 0x6C, 0x00), 2));
    const int x = int(rect().width() * warning_fraction_);
    p.drawLine(x, rect().top(), x, rect().bottom());
}

YearChart::YearChart(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // Built once; a year shown changes only the values (a chart built anew
    // lays out and draws every item again, the most of a load's drawing).
    net_ = new QBarSet(QStringLiteral("Sprzedaż netto"));
    vat_ = new QBarSet(QStringLiteral("VAT należny"));
    QStringList months;
    for (int m = 1; m <= 12; ++m) {
        *net_ << 0.0;
        *vat_ << 0.0;
        // The axis does not accept a category twice; the first three letters still tell all twelve
        // months apart, such as Mar and Maj.
        months << month_name(m).left(3);
    }
    auto *series = new QBarSeries;
    series->append(net_);
    series->append(vat_);
    chart_->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(months);
    y_ = new QValueAxis;
    y_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    // Both axes must already belong to the chart before the series can be attached to them.
    series->attachAxis(x);
    series->attachAxis(y_);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(220);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setAccessibleName(QStringLiteral("Wykres sprzedaży netto i VAT należnego w miesiącach"));
    layout->addWidget(view_);
    limit_label_ = new QLabel(QStringLiteral("Sprzedaż roku a limit zwolnienia z VAT:"), this);
    limit_bar_ = new LimitBar(this);
    limit_bar_->setAccessibleName(limit_label_->text());
    layout->addWidget(limit_label_);
    layout->addWidget(limit_bar_);
}

void YearChart::show_year(const YearFigures &f, std::optional<std::pair<double, double>> warning_and_limit) {
    double top = 0.0;
    for (int m = 1; m <= 12; ++m) {
        // The month's sales, the same figures as the VAT register table shows.
        const auto &s = f.sales[m - 1];
        net_->replace(m - 1, s.net);
        vat_->replace(m - 1, s.vat);
        top = std::max({top, s.net, s.vat});
    }
    // A tenth of headroom is left above the tallest bar: 20000 gives an axis up to 22000. A year
    // without sales gets 0 to 1, since an axis needs a range that is not empty.
    y_->setRange(0, top > 0 ? top * 1.1 : 1.0);
    // Round steps on the axis (0, 500, 1000…), whole złoty in the labels.
    y_->applyNiceNumbers();
    y_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->setTitle(QStringLiteral("Sprzedaż i VAT w roku %1").arg(f.year));

    limit_label_->setVisible(warning_and_limit.has_value());
    limit_bar_->setVisible(warning_and_limit.has_value());
    // The pair holds the warning first and the limit second. Year sales that were not read count
    // as 0.
    if (warning_and_limit) limit_bar_->set_values(f.ytd_sales.value_or(0.0), warning_and_limit->first, warning_and_limit->second);
}

}  // namespace tarvalo::gui
