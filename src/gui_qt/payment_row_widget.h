#pragma once
// One payment row of the invoice editor: method, amount (or a percentage of
// the gross total), due date and a remove button.
#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tarvalo::gui {

class PaymentRowWidget : public QWidget {
    Q_OBJECT
public:
    // `total` gives the invoice's current gross total for the percentage conversion.
    PaymentRowWidget(const QString &method, const QString &amount_text, const QDate &due_date,
                     std::function<double()> total, QWidget *parent = nullptr);

    QString method() const;
    QString amount_text() const;
    bool is_percent() const;
    QDate due_date() const;

    // The amount this row stands for: a ticked "%" row as its share of `total`
    // (when the total is above 0); nullopt when the text is not a number.
    std::optional<double> amount(double total) const;

    void set_amount_text(const QString &text);  // without the edit reaction
    void set_method(const QString &method);
    void set_percent(bool percent);  // without converting the amount
    void set_due_date(const QDate &date);
    void set_removable(bool removable);

    QComboBox *method_combo() const { return method_; }
    QLineEdit *amount_edit() const { return amount_; }
    QCheckBox *percent_box() const { return percent_; }
    QDateEdit *date_edit() const { return date_; }
    QPushButton *remove_button() const { return remove_; }

    // Methods whose due date defaults to a week ahead.
    static bool is_transfer_like(const QString &method);

signals:
    void changed();
    void remove_requested(PaymentRowWidget *row);

private:
    void convert_percent(bool ticked);

    std::function<double()> total_;
    QComboBox *method_ = nullptr;
    QLineEdit *amount_ = nullptr;
    QCheckBox *percent_ = nullptr;
    QDateEdit *date_ = nullptr;
    QPushButton *remove_ = nullptr;
};

// Reads an amount text as the payment rows do: "," as ".", "%" removed,
// trimmed, empty as 0; nullopt when it is not a number.
std::optional<double> read_payment_amount(const QString &text);

}  // namespace tarvalo::gui
