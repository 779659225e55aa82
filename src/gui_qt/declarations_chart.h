#pragma once
// The picture of the year on the declarations screen: the twelve months'
// net sales and output VAT as bars, and for a taxpayer exempt by the value of
// sales the year's sales against the exemption limit, the warning threshold
// marked on the bar.
#include "gui_qt/declarations_tables.h"

#include <QProgressBar>
#include <QWidget>

class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QValueAxis;

namespace tarvalo::gui {

// A progress bar with a mark at the warning threshold.
class LimitBar : public QProgressBar {
    Q_OBJECT
public:
    explicit LimitBar(QWidget *parent = nullptr);
    void set_values(double sales, double warning, double limit);
    double warning_fraction() const { return warning_fraction_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double warning_fraction_ = 0.0;
};

class YearChart : public QWidget {
    Q_OBJECT
public:
    explicit YearChart(QWidget *parent = nullptr);
    // `limit`/`warning`: the exemption's, or nothing for a VAT payer (the bar is hidden).
    void show_year(const YearFigures &f, std::optional<std::pair<double, double>> warning_and_limit);

    QChart *chart() const { return chart_; }
    LimitBar *limit_bar() const { return limit_bar_; }

private:
    QChart *chart_ = nullptr;
    QChartView *view_ = nullptr;
    QBarSet *net_ = nullptr;
    QBarSet *vat_ = nullptr;
    QValueAxis *y_ = nullptr;
    QLabel *limit_label_ = nullptr;
    LimitBar *limit_bar_ = nullptr;
};

}  // namespace tarvalo::gui
