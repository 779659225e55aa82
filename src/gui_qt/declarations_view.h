#pragma once
// "Deklaracje i Raporty": for a chosen year, month by month, the lump-sum tax
// (or the sales summary), the VAT register and the JPK files, with a picture
// of the year. Every load reads the figures anew in one session; the VAT
// register's purchases are read when its tab is first shown.
#include "database/models.h"
#include "gui_qt/declarations_tables.h"
#include "logic/document_years.h"
#include "logic/revenue_records.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace tarvalo::gui {

class YearChart;

class DeclarationsView : public QWidget {
    Q_OBJECT
public:
    explicit DeclarationsView(QWidget *parent = nullptr);

    void load_annual_data();
    void generate_jpk_v7(int month, std::optional<int> quarter, bool is_correction);
    void generate_jpk_fa(int month, std::optional<int> quarter = std::nullopt);
    void upsert_settlement(int year, int month, long long amount, const QString &type_code);

    int year() const;
    QComboBox *year_choice() const { return year_; }
    QTabWidget *tabs() const { return tabs_; }
    QTableWidget *ppe_table() const { return ppe_table_; }
    // Filled as when their tabs are shown.
    QTableWidget *vat_table();
    QTableWidget *jpk_table();
    QLineEdit *previous_surplus() const { return surplus_; }
    YearChart *year_chart() const { return chart_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void init_ui();
    QWidget *build_jpk_tab();
    void show_vat_tabs(bool show);
    // The year choice follows the stored documents; the chosen year stays chosen.
    void offer_years(const YearRange &years);
    // The VAT register and the JPK tab are filled when first shown for a year.
    void render_shown_tab();
    void render_vat_tab();
    void render_jpk_table(bool quarterly);
    void show_jpk_help();
    void show_sales_details(int month);
    // The company's voivodeship and county asked for when JPK_FA needs them; false when cancelled.
    bool complete_company_address();

    QComboBox *year_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QTableWidget *ppe_table_ = nullptr;
    QTableWidget *vat_table_ = nullptr;
    QTableWidget *jpk_table_ = nullptr;
    QWidget *vat_tab_ = nullptr;
    QWidget *jpk_tab_ = nullptr;
    QLineEdit *surplus_ = nullptr;
    YearChart *chart_ = nullptr;
    YearFigures figures_;  // of the shown year
    bool vat_rendered_ = false;
    bool jpk_rendered_ = false;
    bool quarterly_ = false;
    bool opened_once_ = false;  // the first load picks the tab a company starts on
};

}  // namespace tarvalo::gui
