#pragma once
// The editor's tab "Płatności": payment rows splitting the gross total, a live
// summary of what they cover, the bank data for transfers and the paid box.
#include "invoicing/invoice_draft.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvalo::gui {

class PaymentRowWidget;

struct PaymentRowSpec {
    QString method = QStringLiteral("Przelew");
    std::optional<double> amount;
    std::optional<QDate> due_date;
};

class PaymentsTab : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsTab(QWidget *parent = nullptr);

    PaymentRowWidget *add_row(const PaymentRowSpec &spec = {});
    void remove_row(PaymentRowWidget *row);
    // Replaces every row with loaded ones, their amounts as loaded.
    void set_rows(const std::vector<DraftPayment> &rows);
    const QList<PaymentRowWidget *> &rows() const { return rows_; }

    double total() const { return total_; }
    // The new gross total: a single row follows it, then the summary refreshes.
    void set_total(double total);
    double remaining() const;
    void refresh_summary();

    QString bank_account() const;
    // Puts an account into the field, grouped.
    void set_bank_account(const QString &account);
    void set_bank_details(const QString &swift, const QString &bank_name);
    bool paid() const;
    // True when the paid box was ticked by the summary, not by the user.
    bool paid_ticked_by_summary() const { return paid_by_summary_; }

    QLineEdit *bank_account_edit() const { return account_; }
    QLineEdit *swift_edit() const { return swift_; }
    QLineEdit *bank_name_edit() const { return bank_name_; }
    QCheckBox *paid_box() const { return paid_; }
    QPushButton *add_button() const { return add_; }
    QLabel *total_label() const { return total_label_; }
    QLabel *entered_label() const { return entered_label_; }
    QLabel *remainder_label() const { return remainder_label_; }

    // Methods the summary counts as paid at once.
    static bool is_immediate(const QString &method);

signals:
    void changed();

private:
    void update_remove_buttons();
    void on_account_edited(const QString &text);

    QList<PaymentRowWidget *> rows_;
    double total_ = 0.0;
    bool paid_by_summary_ = false;
    QVBoxLayout *rows_layout_ = nullptr;
    QWidget *rows_anchor_ = nullptr;
    QLabel *total_label_ = nullptr;
    QLabel *entered_label_ = nullptr;
    QLabel *remainder_label_ = nullptr;
    QPushButton *add_ = nullptr;
    QLineEdit *account_ = nullptr;
    QLineEdit *swift_ = nullptr;
    QLineEdit *bank_name_ = nullptr;
    QCheckBox *paid_ = nullptr;
};

}  // namespace tarvalo::gui
