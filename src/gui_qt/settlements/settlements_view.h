#pragma once
// The settlements screen: one row per settlement thread (an invoice with all
// its corrections) with what is due, paid and remaining, filters kept across
// runs, payments, transfer data, manual entries and their deletion.
#include <QWidget>

class QComboBox;
class QDateEdit;
class QIcon;
class QModelIndex;
class QTableView;

namespace tarvalo::gui {

class SettlementsModel;

class SettlementsView : public QWidget {
    Q_OBJECT
public:
    explicit SettlementsView(QWidget *parent = nullptr);

    QTableView *table() const { return table_; }
    SettlementsModel *model() const { return model_; }
    QDateEdit *date_from() const { return date_from_; }
    QComboBox *type_filter() const { return type_; }
    QComboBox *status_filter() const { return status_; }
    // The root id and the remaining amount of a row's thread.
    qint64 root_id_at(int row) const;
    double remaining_at(int row) const;

public slots:
    void load_data();
    void reset_filters();
    void open_payment(int row);
    void open_transfer(int row);
    void add_manual();
    // "Wyciąg bankowy": a statement file imported, its entries reviewed and booked.
    void import_bank_statement();
    void delete_entry(int row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore_filters();
    void store_filters_and_reload();
    void show_context_menu(const QPoint &pos);
    QWidget *actions_cell(const QModelIndex &index, const QIcon &settle_icon, const QIcon &transfer_icon);
    // Gives the rows in view that have none their action buttons.
    void fill_actions_in_view();

    QDateEdit *date_from_ = nullptr;
    QComboBox *type_ = nullptr;
    QComboBox *status_ = nullptr;
    QTableView *table_ = nullptr;
    SettlementsModel *model_ = nullptr;
};

}  // namespace tarvalo::gui
