#pragma once
// The editor's tab "Dane Podstawowe": the correction group, number, dates,
// currency, contractor, price mode, remarks, the item table and the totals.
#include "gui_qt/invoice_items_table.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace tarvalo::gui {

// The sales flag chooses between a generated number with a renumber button and a typed number with
// a receipt date. The items part goes to the table, and its exempt mode also decides the initial
// price mode.
struct MainTabSetup {
    bool sales = true;
    bool correction = false;
    ItemsTableSetup items;
};

class InvoiceMainTab : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceMainTab(const MainTabSetup &setup, QWidget *parent = nullptr);

    // Correction group (correction mode only; null otherwise).
    QLineEdit *correction_reason_edit() const { return reason_; }
    QComboBox *correction_type_combo() const { return correction_type_; }
    QDateEdit *correction_date_edit() const { return correction_date_; }  // used by type 3 only
    QLabel *corrected_label() const { return corrected_; }
    QPushButton *correction_help_button() const { return help_; }

    QLineEdit *number_edit() const { return number_; }
    QPushButton *renumber_button() const { return renumber_; }  // sales only
    QDateEdit *issue_date_edit() const { return issue_date_; }
    QLineEdit *place_edit() const { return place_; }
    QRadioButton *sale_date_option() const { return sale_option_; }
    QRadioButton *period_option() const { return period_option_; }
    QDateEdit *sale_date_edit() const { return sale_date_; }
    QDateEdit *tax_point_edit() const { return tax_point_; }
    QDateEdit *period_start_edit() const { return period_start_; }
    QDateEdit *period_end_edit() const { return period_end_; }
    QDateEdit *receipt_date_edit() const { return receipt_date_; }  // purchases only
    QComboBox *currency_combo() const { return currency_; }
    QLineEdit *currency_rate_edit() const { return rate_; }
    QDateEdit *currency_date_edit() const { return rate_date_; }
    QLineEdit *currency_table_edit() const { return table_; }
    QPushButton *nbp_rate_button() const { return nbp_rate_; }
    QLabel *contractor_label() const { return contractor_; }
    QPushButton *contractor_button() const { return choose_contractor_; }
    QComboBox *price_mode_combo() const { return price_mode_; }
    QTextEdit *notes_edit() const { return notes_; }
    InvoiceItemsTable *items() const { return items_; }
    QPushButton *add_row_button() const { return add_row_; }
    QPushButton *catalogue_button() const { return catalogue_; }
    QPushButton *remove_row_button() const { return remove_row_; }
    QCheckBox *save_products_box() const { return save_products_; }
    // The row of totals; the dialog places it outside the scrolled tab.
    QWidget *totals_bar() const { return totals_bar_; }
    QLabel *net_label() const { return net_; }
    QLabel *gross_label() const { return gross_; }

    // Both modes are read straight from the widgets, with no separate copy that could fall out of
    // step.
    bool gross_mode() const;
    bool period_mode() const;
    // Sets the price mode without converting the typed prices.
    void set_gross_mode(bool gross);
    void set_period_mode(bool period);
    // Null shows the text for no chosen contractor. The pointer is used only during the call and
    // is not kept.
    void show_contractor(const Contractor *c);
    // "Netto: 25.00 PLN" / "Brutto: 30.75 PLN".
    void show_totals(double net, double gross);
    // Correction group's "Faktura Korygowana:" text.
    void show_corrected(const QString &text);
    // The day whose previous NBP table converts the invoice: the sale date
    // (the period's end for a period), else the issue date.
    QDate tax_point_date() const;
    // A fetched rate with its table's date and number.
    void show_nbp_rate(double rate, const QDate &date, const QString &table);

signals:
    // Each of these signals reports a button click and changes nothing in the tab itself. The
    // renumber request can come only from a sales tab, and the help request only from a correction
    // tab.
    void contractor_requested();
    void renumber_requested();
    void nbp_rate_requested();
    void correction_help_requested();

private:
    QWidget *build_correction_group();
    QWidget *build_left_column(const MainTabSetup &setup);
    QWidget *build_right_column();
    void show_currency_fields();

    bool receipt_date_touched_ = false;
    QLineEdit *reason_ = nullptr;
    QComboBox *correction_type_ = nullptr;
    QDateEdit *correction_date_ = nullptr;
    QLabel *corrected_ = nullptr;
    QPushButton *help_ = nullptr;
    QLineEdit *number_ = nullptr;
    QPushButton *renumber_ = nullptr;
    QDateEdit *issue_date_ = nullptr;
    QLineEdit *place_ = nullptr;
    QRadioButton *sale_option_ = nullptr;
    QRadioButton *period_option_ = nullptr;
    QWidget *sale_row_ = nullptr;
    QWidget *period_row_ = nullptr;
    QDateEdit *sale_date_ = nullptr;
    QDateEdit *tax_point_ = nullptr;
    QDate followed_sale_day_;  // the day of sale the tax point last followed
    QDateEdit *period_start_ = nullptr;
    QDateEdit *period_end_ = nullptr;
    QDateEdit *receipt_date_ = nullptr;
    QComboBox *currency_ = nullptr;
    QLineEdit *rate_ = nullptr;
    QDateEdit *rate_date_ = nullptr;
    QLineEdit *table_ = nullptr;
    QPushButton *nbp_rate_ = nullptr;
    QList<QWidget *> rate_widgets_;
    QLabel *contractor_ = nullptr;
    QPushButton *choose_contractor_ = nullptr;
    QComboBox *price_mode_ = nullptr;
    QTextEdit *notes_ = nullptr;
    InvoiceItemsTable *items_ = nullptr;
    QPushButton *catalogue_ = nullptr;
    QPushButton *add_row_ = nullptr;
    QPushButton *remove_row_ = nullptr;
    QCheckBox *save_products_ = nullptr;
    QWidget *totals_bar_ = nullptr;
    QLabel *net_ = nullptr;
    QLabel *gross_ = nullptr;
};

}  // namespace tarvalo::gui
