/*
 * Splits an invoice total over a list of payment rows and shows how much of it they cover. rows_
 * and total_ are the shared state: adding, removing, loading or editing a row, or setting a new
 * total, ends in refresh_summary, which recomputes the labels and the paid box from them. The
 * constructor creates no row, so the caller adds or loads the first one; after that the list does
 * not become empty again. Calling set_total after set_rows replaces the amount of a single loaded
 * row.
 */
#include "gui_qt/payments_tab.h"
#include "logic/clock.h"

#include "gui_qt/payment_row_widget.h"
#include "invoicing/invoice_load.h"
#include "logic/bank_account.h"
#include "logic/money.h"
#include "gui_qt/status_colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace tarvalo::gui {

// A method counts when its lower-cased name contains one of the words, so "Karta płatnicza"
// matches "karta". Words added here must be in lower case.
bool PaymentsTab::is_immediate(const QString &method) {
    const QString m = method.toLower();
    for (const char *word : {"gotówka", "karta", "blik", "mobilna", "bon", "kompensata"}) {
        if (m.contains(QString::fromUtf8(word))) return true;
    }
    return false;
}

PaymentsTab::PaymentsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);

    auto *summary = new QGroupBox(QStringLiteral("Podsumowanie Płatności"));
    auto *summary_row = new QHBoxLayout(summary);
    total_label_ = new QLabel(QStringLiteral("Do zapłaty: 0.00"));
    total_label_->setObjectName(QStringLiteral("paymentTotalLabel"));
    total_label_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    entered_label_ = new QLabel(QStringLiteral("Rozpisano: 0.00 (0%)"));
    entered_label_->setObjectName(QStringLiteral("paymentEnteredLabel"));
    remainder_label_ = new QLabel(QStringLiteral("Pozostało: 0.00"));
    remainder_label_->setObjectName(QStringLiteral("paymentRemainderLabel"));
    remainder_label_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    summary_row->addWidget(total_label_);
    summary_row->addWidget(entered_label_);
    summary_row->addWidget(remainder_label_);
    layout->addWidget(summary);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *rows_host = new QWidget;
    auto *host_layout = new QVBoxLayout(rows_host);
    // Where the rows' controls start in the Tab order (never shown, never reached by Tab).
    rows_anchor_ = new QWidget(rows_host);
    rows_anchor_->setFocusPolicy(Qt::ClickFocus);
    rows_anchor_->hide();
    rows_layout_ = new QVBoxLayout;
    host_layout->addLayout(rows_layout_);
    add_ = new QPushButton(QStringLiteral("+ Dodaj kolejną płatność"));
    add_->setObjectName(QStringLiteral("addPaymentButton"));
    host_layout->addWidget(add_);
    host_layout->addStretch();
    scroll->setWidget(rows_host);
    layout->addWidget(scroll, 1);

    auto *bank = new QGroupBox(QStringLiteral("Dane Bankowe (Dla Przelewów)"));
    auto *bank_form = new QFormLayout(bank);
    account_ = new QLineEdit;
    account_->setObjectName(QStringLiteral("bankAccountEdit"));
    // The 34 characters make nine groups with eight spaces between them: 34 + 8 = 42.
    account_->setMaxLength(42);  // an IBAN of 34 characters in groups of four
    account_->setPlaceholderText(QStringLiteral("XX XXXX ..."));
    bank_form->addRow(QStringLiteral("Numer konta:"), account_);
    swift_ = new QLineEdit;
    swift_->setObjectName(QStringLiteral("swiftEdit"));
    bank_form->addRow(QStringLiteral("Kod SWIFT:"), swift_);
    bank_name_ = new QLineEdit;
    bank_name_->setObjectName(QStringLiteral("bankNameEdit"));
    bank_form->addRow(QStringLiteral("Nazwa Banku:"), bank_name_);
    layout->addWidget(bank);

    auto *status = new QGroupBox(QStringLiteral("Status Rozliczenia"));
    auto *status_layout = new QVBoxLayout(status);
    paid_ = new QCheckBox(QStringLiteral("Oznacz fakturę jako w pełni zapłaconą"));
    paid_->setObjectName(QStringLiteral("paidCheck"));
    paid_->setToolTip(QStringLiteral("Zaznacz, jeśli faktura jest już opłacona (np. gotówka, przedpłata)"));
    status_layout->addWidget(paid_);
    layout->addWidget(status);

    connect(add_, &QPushButton::clicked, this, [this] { add_row(); });
    connect(account_, &QLineEdit::textEdited, this, &PaymentsTab::on_account_edited);
    // A tick or a clearing by the user is the user's: the summary no longer owns it.
    connect(paid_, &QCheckBox::clicked, this, [this] { paid_by_summary_ = false; });

}

// Without an amount the row takes what is still open: with 1000 in total and 600 entered it starts
// at 400, and at 0 once the total is covered or exceeded. Without a date, a transfer copies the
// first row's due date, or gets a week from today if it is the first row; other methods are due
// today.
PaymentRowWidget *PaymentsTab::add_row(const PaymentRowSpec &spec) {
    QString amount;
    if (spec.amount) amount = format_money(*spec.amount);
    else amount = format_money(std::max(0.0, remaining()));
    QDate due = tarvalo::clock::today();
    if (spec.due_date) {
        due = *spec.due_date;
    } else if (PaymentRowWidget::is_transfer_like(spec.method)) {
        due = rows_.isEmpty() ? tarvalo::clock::today().addDays(7) : rows_.first()->due_date();
    }
    // The row asks for the total when it converts, so it sees later calls of set_total.
    auto *row = new PaymentRowWidget(spec.method, amount, due, [this] { return total_; });
    row->setObjectName(QStringLiteral("paymentRow"));
    // The new row's controls go right after the last row's (or first in the tab).
    QWidget *previous = rows_.isEmpty() ? rows_anchor_ : rows_.last()->remove_button();
    rows_layout_->addWidget(row);
    rows_ << row;
    QWidget *chain[] = {row->method_combo(), row->amount_edit(), row->percent_box(), row->date_edit(),
                        row->remove_button()};
    for (QWidget *w : chain) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // Then the add button, the bank data and the paid box, as they are laid out.
    for (QWidget *w : std::initializer_list<QWidget *>{add_, account_, swift_, bank_name_, paid_}) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    connect(row, &PaymentRowWidget::changed, this, [this] {
        refresh_summary();
        emit changed();
    });
    connect(row, &PaymentRowWidget::remove_requested, this, &PaymentsTab::remove_row);
    update_remove_buttons();
    refresh_summary();
    return row;
}

// Reached from the row's own button signal, hence deleteLater: deleting at once would destroy the
// sender while its click is still being handled. The row leaves rows_ first, so the summary no
// longer counts it. The last remaining row, or one not in the list, is left alone.
void PaymentsTab::remove_row(PaymentRowWidget *row) {
    if (rows_.size() <= 1 || !rows_.contains(row)) return;
    rows_.removeAll(row);
    row->hide();
    row->deleteLater();
    update_remove_buttons();
    refresh_summary();
    emit changed();
}

// The loaded rows are added before the old ones go, so the list is not emptied on the way. If
// nothing was loaded, the last old row stays.
void PaymentsTab::set_rows(const std::vector<DraftPayment> &loaded) {
    const QList<PaymentRowWidget *> old = rows_;
    for (const DraftPayment &p : loaded) {
        // The amount add_row works out here still counts the old rows; the loaded text replaces it
        // on the next line.
        PaymentRowWidget *row = add_row({p.method, std::nullopt, p.date.isValid() ? p.date : tarvalo::clock::today()});
        row->set_amount_text(p.amount);
        row->set_percent(p.percent);
    }
    for (PaymentRowWidget *row : old) {
        if (rows_.size() <= 1) break;
        rows_.removeAll(row);
        row->hide();
        row->deleteLater();
    }
    update_remove_buttons();
    // Needed because the row setters emit nothing and the earlier refreshes still counted old
    // rows.
    refresh_summary();
}

void PaymentsTab::update_remove_buttons() {
    for (PaymentRowWidget *row : rows_) row->set_removable(rows_.size() > 1);
}

// Several rows keep their typed numbers, though a percentage row is worth a new sum at once: 50%
// of 1000 is 500, of 1200 it is 600.
void PaymentsTab::set_total(double total) {
    total_ = total;
    if (rows_.size() == 1) {
        // A single row is the whole invoice; as a percentage that is all of it.
        rows_.first()->set_amount_text(format_money(rows_.first()->is_percent() ? 100.0 : total));
    }
    refresh_summary();
}

// Negative when the rows exceed the total. An unreadable amount is skipped and so counts as still
// open.
double PaymentsTab::remaining() const {
    double entered = 0.0;
    for (const PaymentRowWidget *row : rows_) {
        if (const auto amount = row->amount(total_)) entered += *amount;
    }
    return total_ - entered;
}

void PaymentsTab::refresh_summary() {
    double entered = 0.0, immediate = 0.0;
    for (const PaymentRowWidget *row : rows_) {
        const auto amount = row->amount(total_);
        if (!amount) continue;
        entered += *amount;
        if (is_immediate(row->method())) immediate += *amount;
    }
    total_label_->setText(QStringLiteral("Kwota faktury: %1 PLN").arg(format_money(total_)));
    const double pct = total_ != 0.0 ? entered / total_ * 100.0 : 0.0;
    entered_label_->setText(QStringLiteral("Rozpisano: %1 (%2%)").arg(format_money(entered), format_money(pct, 1)));
    const double rem = total_ - entered;
    // A difference of about 0.01 or less counts as covered, since sums of doubles are often not
    // exact: 0.1 + 0.2 is not quite 0.3.
    if (rem > 0.01) {
        remainder_label_->setText(QStringLiteral("Pozostało: %1").arg(format_money(rem)));
        remainder_label_->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold;").arg(text_colour_css(QStringLiteral("red"), remainder_label_->palette())));
    } else if (rem < -0.01) {
        remainder_label_->setText(QStringLiteral("Nadpłata: %1").arg(format_money(std::fabs(rem))));
        remainder_label_->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold;").arg(text_colour_css(QStringLiteral("blue"), remainder_label_->palette())));
    } else {
        remainder_label_->setText(QStringLiteral("Pokryto całość (0.00)"));
        remainder_label_->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold;").arg(text_colour_css(QStringLiteral("green"), remainder_label_->palette())));
    }
    // The immediate methods alone have to reach the total, to within 0.05: for 100.00, 99.97 in
    // cash ticks the box, but 60.00 in cash with a 40.00 transfer does not. Requiring a positive
    // total keeps an empty invoice from counting as paid.
    const bool paid_now = std::fabs(immediate - total_) < 0.05 && total_ > 0;
    const QSignalBlocker block(paid_);
    // A box that is already ticked is not claimed, so the user's tick outlives the payments that
    // would have set it.
    if (paid_now && !paid_->isChecked()) {
        paid_->setChecked(true);
        paid_by_summary_ = true;
    } else if (!paid_now && paid_by_summary_) {
        // The summary's own tick goes when its reason goes; a user's tick stays.
        paid_->setChecked(false);
        paid_by_summary_ = false;
    }
}

QString PaymentsTab::bank_account() const { return account_->text(); }

void PaymentsTab::set_bank_account(const QString &account) {
    account_->setText(account);
    // setText does not emit textEdited, so the grouping has to be called here.
    on_account_edited(account);
}

void PaymentsTab::set_bank_details(const QString &swift, const QString &bank_name) {
    swift_->setText(swift);
    bank_name_->setText(bank_name);
}

bool PaymentsTab::paid() const { return paid_->isChecked(); }

// Text that is already grouped is left untouched, which keeps the cursor in place during an edit
// in the middle; a rewrite moves it to the end.
void PaymentsTab::on_account_edited(const QString &text) {
    if (text.isEmpty()) return;
    const QString grouped = format_bank_account(text);
    if (grouped == text) return;
    const QSignalBlocker block(account_);
    account_->setText(grouped);
    account_->setCursorPosition(int(grouped.size()));
}

}  // namespace tarvalo::gui
