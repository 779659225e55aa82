/*
 * Builds one row of payment controls and turns what is typed there into an amount, taken as it
 * stands or as a share of a total. User edits run through the handlers connected in the
 * constructor, which tidy the text, move the due date or convert between percent and money, and
 * then emit changed. The setters bypass those handlers, so code that fills a row has to refresh
 * whatever depends on it.
 */
#include "gui_qt/payment_row_widget.h"
#include "logic/clock.h"
#include "invoicing/invoice_save.h"

#include "logic/money.h"
#include "gui_qt/utils/date_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>

namespace tarvalo::gui {

namespace {
Q_LOGGING_CATEGORY(lcPayments, "gui_qt.payments")
}

std::optional<double> read_payment_amount(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char('%'));
    t = t.trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The match is exact and case-sensitive, so "przelew" typed by hand gets the default of the other
// methods.
bool PaymentRowWidget::is_transfer_like(const QString &method) {
    return method == QLatin1String("Przelew") || method == QLatin1String("Kredyt");
}

PaymentRowWidget::PaymentRowWidget(const QString &method, const QString &amount_text, const QDate &due_date,
                                   std::function<double()> total, QWidget *parent)
    : QWidget(parent), total_(std::move(total)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *method_label = new QLabel(QStringLiteral("Metoda:"));
    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("paymentMethodCombo"));
    method_->setEditable(true);
    method_->addItems(payment_method_names());
    method_->setCurrentText(method);
    method_label->setBuddy(method_);
    layout->addWidget(method_label);
    layout->addWidget(method_, 1);

    auto *amount_label = new QLabel(QStringLiteral("Kwota:"));
    amount_ = new QLineEdit(amount_text);
    amount_->setObjectName(QStringLiteral("paymentAmountEdit"));
    amount_->setFixedWidth(100);
    amount_label->setBuddy(amount_);
    layout->addWidget(amount_label);
    layout->addWidget(amount_);

    percent_ = new QCheckBox(QStringLiteral("%"));
    percent_->setObjectName(QStringLiteral("paymentPercentCheck"));
    percent_->setToolTip(QStringLiteral("Wpisz procent (np. 50), a program przeliczy kwotę"));
    percent_->setAccessibleName(QStringLiteral("Kwota w procentach"));
    layout->addWidget(percent_);

    auto *date_label = new QLabel(QStringLiteral("Termin:"));
    date_ = polish_date_field(new QDateEdit(due_date));
    date_->setObjectName(QStringLiteral("paymentDateEdit"));
    date_->setFixedWidth(110);
    date_label->setBuddy(date_);
    layout->addWidget(date_label);
    layout->addWidget(date_);

    remove_ = new QPushButton(QStringLiteral("X"));
    remove_->setObjectName(QStringLiteral("paymentRemoveButton"));
    remove_->setFixedWidth(30);
    remove_->setAccessibleName(QStringLiteral("Usuń płatność"));
    layout->addWidget(remove_);

    // The handlers are connected after the controls have their starting values, so building a row
    // emits nothing and leaves the given due date alone.
    connect(amount_, &QLineEdit::textEdited, this, &PaymentRowWidget::changed);
    connect(amount_, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double value = parse_amount(amount_->text(), &ok);
        // Text that is blank or cannot be parsed stays as typed.
        if (ok && !amount_->text().trimmed().isEmpty()) set_amount_text(format_money(value));
        emit changed();
    });
    connect(percent_, &QCheckBox::toggled, this, &PaymentRowWidget::convert_percent);
    connect(method_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // A change of method replaces the date, even one set by hand: today plus 7 days for a
        // transfer or credit, today for the rest.
        date_->setDate(tarvalo::clock::today().addDays(is_transfer_like(text) ? 7 : 0));
        emit changed();
    });
    connect(remove_, &QPushButton::clicked, this, [this] { emit remove_requested(this); });
}

QString PaymentRowWidget::method() const { return method_->currentText(); }
QString PaymentRowWidget::amount_text() const { return amount_->text(); }
bool PaymentRowWidget::is_percent() const { return percent_->isChecked(); }
QDate PaymentRowWidget::due_date() const { return date_->date(); }

std::optional<double> PaymentRowWidget::amount(double total) const {
    const std::optional<double> value = read_payment_amount(amount_->text());
    // With a total of 1230, a ticked 50 stands for 615.
    if (value && is_percent() && total > 0) return total * *value / 100.0;
    return value;
}

void PaymentRowWidget::set_amount_text(const QString &text) {
    const QSignalBlocker block(amount_);
    amount_->setText(text);
}

void PaymentRowWidget::set_method(const QString &method) {
    // Blocked so that the method handler does not overwrite the due date.
    const QSignalBlocker block(method_);
    method_->setCurrentText(method);
}

void PaymentRowWidget::set_percent(bool percent) {
    const QSignalBlocker block(percent_);
    percent_->setChecked(percent);
}

void PaymentRowWidget::set_due_date(const QDate &date) { date_->setDate(date); }
void PaymentRowWidget::set_removable(bool removable) { remove_->setVisible(removable); }

// Runs after the box has changed and rewrites the number to mean the same sum: with a total of
// 1230, ticking turns 615 into 50 and unticking turns 50 into 615.
void PaymentRowWidget::convert_percent(bool ticked) {
    const double total = total_ ? total_() : 0.0;
    // A zero total would mean dividing by zero, and an empty field holds nothing to convert.
    if (total == 0.0 || amount_->text().isEmpty()) return;
    const std::optional<double> value = read_payment_amount(amount_->text());
    if (!value) {
        qCWarning(lcPayments).noquote() << QStringLiteral("Percent conversion error: %1 is not a number")
                                               .arg(amount_->text());
        // Unreadable text cannot become a percentage, so the tick is undone; without the blocker,
        // toggled would call this method again.
        if (ticked) {
            const QSignalBlocker block(percent_);
            percent_->setChecked(false);
        }
        return;
    }
    set_amount_text(format_money(ticked ? *value / total * 100.0 : total * *value / 100.0));
    emit changed();
}

}  // namespace tarvalo::gui
