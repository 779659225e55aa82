#pragma once
// An invoice list: the sales or the purchase invoices issued within the date
// filter, with adding, editing, duplicating, correcting, deleting, the
// preview, the FA(3) export and the KSeF actions. Rows sort by a click on a
// column header; Enter opens the preview, Delete asks to delete, the menu key
// opens the context menu.
#include "database/models.h"
#include "gui_qt/actions_delegate.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace tarvalo::gui {

class InvoiceTableModel;
class TableColumnManager;
enum class InvoiceEditorMode;

class InvoiceView : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceView(InvoiceCategory category, QWidget *parent = nullptr);
    ~InvoiceView() override;

    InvoiceCategory category() const { return category_; }
    // The logged-in user, whose permissions gate the KSeF actions.
    void set_permissions(const User &user);
    const std::optional<User> &user() const { return user_; }
    bool may_send_to_ksef() const { return user_ && user_->perm_send_ksef; }

    // The filter's days, both included.
    QDate date_from() const;
    QDate date_to() const;
    // The key of a filter date in the "Filters" store: "dateFromSales", "dateToPurchase", ...
    static QString filter_key(bool from, InvoiceCategory category);

    InvoiceTableModel *model() const { return model_; }
    QTableView *table() const { return table_; }
    ActionsDelegate *actions_delegate() const { return delegate_; }
    QDateEdit *date_from_edit() const { return from_edit_; }
    QDateEdit *date_to_edit() const { return to_edit_; }
    QLabel *ksef_test_label() const { return ksef_test_; }
    QPushButton *add_button() const { return add_button_; }
    QPushButton *sync_button() const { return sync_button_; }  // null on the sales list
    QPushButton *refresh_button() const { return refresh_button_; }
    QLineEdit *search_edit() const { return search_; }

    // The context menu of a row (its entries run the actions); null off the rows.
    std::unique_ptr<QMenu> build_context_menu(int row);

public slots:
    void load_invoices();
    void add_invoice();
    void edit_invoice(const tarvalo::Invoice &invoice);
    void duplicate_invoice(const tarvalo::Invoice &invoice);
    void correct_invoice(const tarvalo::Invoice &invoice);
    void show_ksef_info(const tarvalo::Invoice &invoice, int tab = 0);
    void delete_invoice(const tarvalo::Invoice &invoice);
    void export_xml(const tarvalo::Invoice &invoice);
    void send_to_ksef(const tarvalo::Invoice &invoice);
    void get_upo(const tarvalo::Invoice &invoice);
    void sync_from_ksef();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLayout *build_header_row();
    void build_table();
    void restore_filter();
    void on_filter_changed();
    void open_editor(InvoiceEditorMode mode, qint64 invoice_id);
    void run_on_row(int row, const std::function<void(InvoiceView &, const Invoice &)> &action);
    void show_context_menu(const QPoint &pos);
    void update_action_states();
    // An action icon's tooltip, and whether it does anything for this user and build.
    std::pair<QString, bool> icon_tooltip(ActionsDelegate::Icon icon) const;

    InvoiceCategory category_;
    std::optional<User> user_;
    InvoiceTableModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    ActionsDelegate *delegate_ = nullptr;
    TableColumnManager *columns_ = nullptr;
    QDateEdit *from_edit_ = nullptr;
    QDateEdit *to_edit_ = nullptr;
    QLabel *ksef_test_ = nullptr;
    QPushButton *add_button_ = nullptr;
    QPushButton *sync_button_ = nullptr;
    QPushButton *refresh_button_ = nullptr;
    QLineEdit *search_ = nullptr;
};

}  // namespace tarvalo::gui
