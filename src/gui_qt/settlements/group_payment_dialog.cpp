/*
 * Registers one payment or refund for a settlement thread and lists the payments it already has,
 * letting the user remove some of them. The constructor loads the thread once for the heading,
 * currency, default date and document ids; show_payments() then reads the payments for those ids
 * into shown_, whose order the table rows follow. Removing a payment commits at once and refreshes
 * the remaining amount and the list, independently of save(), which books the new payment and
 * closes the dialog. Each database action opens its own session.
 */
#include "gui_qt/settlements/group_payment_dialog.h"

#include "logic/date_text.h"
#include "settlements/payments.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include "logic/clock.h"

#include "database/database.h"
#include "gui_qt/utils/prompts.h"
#include "logic/money.h"
#include "settlements/settlement_payment.h"
#include "settlements/settlement_thread.h"
#include "gui_qt/utils/date_field.h"
#include "gui_qt/status_colors.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvalo::gui {

// The caller passes the remaining amount and it is not recomputed from the thread here. If loading
// fails, the dialog still opens with an empty number, PLN as the currency, today's date and no
// payments.
GroupPaymentDialog::GroupPaymentDialog(qint64 root_id, double remaining, QWidget *parent)
    : QDialog(parent), root_id_(root_id) {
    setObjectName(QStringLiteral("GroupPaymentDialog"));
    setWindowTitle(QStringLiteral("Rozliczenie grupowe"));
    std::optional<SettlementThread> thread;
    try {
        Session s = get_db();
        thread = load_settlement_thread(s, root_id);
    } catch (const std::exception &) {
        // An unreadable thread shows an empty heading; saving reports the fault.
    }
    const QString number = thread ? thread->root.number : QString();
    const bool corrected = thread && thread->corrections() > 0;

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(corrected ? QStringLiteral("Rozliczasz fakturę %1 wraz z korektami:").arg(number)
                                         : QStringLiteral("Rozliczasz fakturę %1").arg(number));
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold; margin-bottom: 5px;"));
    layout->addWidget(heading);
    if (corrected) {
        // Starts at 1 because the first document is not listed as a correction: a thread of three
        // documents gives two lines.
        for (size_t i = 1; i < thread->documents.size(); ++i) {
            const Invoice &c = thread->documents[i];
            const QString date = c.date_issue.isValid() ? format_date_pl(c.date_issue) : QStringLiteral("?");
            auto *line = new QLabel(QStringLiteral("• %1 (z dn. %2)").arg(c.number, date));
            line->setObjectName(QStringLiteral("correctionLabel"));
            line->setStyleSheet(QStringLiteral("color: #555; margin-left: 10px; margin-top: 2px;"));
            layout->addWidget(line);
        }
    }

    auto *form = new QFormLayout;
    currency_ = thread ? thread->root.currency : QStringLiteral("PLN");
    remaining_ = remaining;
    auto *due = new QLabel(format_amount_pl(remaining, currency_));
    due_ = due;
    due->setObjectName(QStringLiteral("remainingLabel"));
    // The colour and the row label split at zero differently: 50 is red under "Do zapłaty:", 0 is
    // blue under the same label, and -50 is blue under "Do zwrotu:".
    due->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; color: %1;")
                           .arg(text_colour_css(remaining > 0 ? QStringLiteral("red") : QStringLiteral("blue"), due->palette())));
    form->addRow(remaining >= 0 ? QStringLiteral("Do zapłaty:") : QStringLiteral("Do zwrotu:"), due);
    // The amount comes first and selected: what is typed replaces the proposal.
    amount_ = new QLineEdit(format_money_pl(remaining));
    amount_->setObjectName(QStringLiteral("amountEdit"));
    form->addRow(QStringLiteral("Kwota operacji:"), amount_);
    const QDateTime paid_date = thread ? thread->root.paid_date : QDateTime();
    // Proposes the root document's paid date when it has one, otherwise today.
    date_ = polish_date_field(new QDateEdit(paid_date.isValid() ? paid_date.date() : tarvalo::clock::today()));
    date_->setObjectName(QStringLiteral("paymentDateEdit"));
    form->addRow(QStringLiteral("Data rozliczenia:"), date_);
    layout->addLayout(form);

    // What the thread has had paid so far, a row at a time.
    payments_ = new QTableWidget(0, 3);
    payments_->setObjectName(QStringLiteral("paymentsTable"));
    payments_->setAccessibleName(QStringLiteral("Wpłaty"));
    payments_->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Kwota"), QStringLiteral("Sposób")});
    payments_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    payments_->setSelectionBehavior(QAbstractItemView::SelectRows);
    payments_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Tab leave the table for the next field instead of stepping through its cells.
    payments_->setTabKeyNavigation(false);
    payments_->horizontalHeader()->setStretchLastSection(true);
    payments_->verticalHeader()->hide();
    payments_->setMinimumWidth(360);
    payments_->setMaximumHeight(160);
    auto *payments_label = new QLabel(QStringLiteral("Wpłaty:"));
    payments_label->setBuddy(payments_);
    layout->addWidget(payments_label);
    layout->addWidget(payments_);
    remove_ = new QPushButton(QStringLiteral("Usuń wpłatę"));
    remove_->setObjectName(QStringLiteral("removePaymentButton"));
    // Stays off until a removable row is current; show_payments() and the currentCellChanged
    // handler both decide this through removable().
    remove_->setEnabled(false);
    layout->addWidget(remove_, 0, Qt::AlignLeft);
    if (thread) {
        // The ids must be collected before the first show_payments(), which queries nothing while
        // the list is empty.
        for (const Invoice &doc : thread->documents) thread_ids_ << doc.id;
    }
    show_payments();
    connect(payments_, &QTableWidget::currentCellChanged, this, [this] { remove_->setEnabled(removable(payments_->currentRow())); });
    connect(remove_, &QPushButton::clicked, this, &GroupPaymentDialog::remove_current_payment);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &GroupPaymentDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ties the dialog's size to its contents, so the number of correction lines sets its height
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    amount_->setFocus(Qt::OtherFocusReason);
    amount_->selectAll();
}

// Clearing shown_ first means that a failed read leaves an empty table, not the previous payments.
// shown_ is filled before the row count changes, because shrinking the table can move the current
// cell, and the handler for that already looks rows up in the new shown_.
void GroupPaymentDialog::show_payments() {
    shown_.clear();
    try {
        Session s = get_db();
        if (!thread_ids_.isEmpty()) shown_ = payments_of(s, thread_ids_);
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
    payments_->setRowCount(int(shown_.size()));
    for (int row = 0; row < int(shown_.size()); ++row) {
        const Payment &p = shown_[size_t(row)];
        // setItem() deletes the item it replaces, so a tooltip set for an earlier payment in this
        // row does not linger.
        payments_->setItem(row, 0, new QTableWidgetItem(format_date_pl(p.payment_date)));
        payments_->setItem(row, 1, new QTableWidgetItem(format_amount_pl(p.amount.value_or(0.0), currency_)));
        payments_->setItem(row, 2, new QTableWidgetItem(p.method));
        if (p.from_editor) {
            for (int c = 0; c < 3; ++c) payments_->item(row, c)->setToolTip(QStringLiteral("Płatność z faktury: zmienia się w edycji faktury"));
        }
    }
    // Needed besides the signal: after row 0 of three is removed, row 0 can stay current while
    // holding another payment, and then no currentCellChanged arrives.
    remove_->setEnabled(removable(payments_->currentRow()));
}

// Also covers no selection, where the current row is -1.
bool GroupPaymentDialog::removable(int row) const {
    // A row the invoice itself carries is changed by editing the invoice.
    return row >= 0 && row < int(shown_.size()) && !shown_[size_t(row)].from_editor;
}

void GroupPaymentDialog::remove_current_payment() {
    const int row = payments_->currentRow();
    // Checked again here because this is a public slot and can be called without the button, whose
    // enabled state would otherwise be the only guard.
    if (!removable(row)) return;
    const Payment p = shown_[size_t(row)];
    if (!prompts().question(this, QStringLiteral("Usuń wpłatę"),
                            QStringLiteral("Usunąć wpłatę %1 z dnia %2?")
                                .arg(format_amount_pl(p.amount.value_or(0.0), currency_), format_date_pl(p.payment_date)))) {
        return;
    }
    try {
        Session s = get_db();
        remove_payment(s, p.id);
        // The removal is final from here on; cancelling the dialog later does not bring the
        // payment back, which is why changed_ is set separately from the dialog's result.
        s.commit();
    } catch (const PaymentRowError &e) {
        prompts().warning(this, QStringLiteral("Usuń wpłatę"), e.text());
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        return;
    }
    changed_ = true;
    // Taking a payment away raises what is left: 100 remaining with a payment of 50 removed gives
    // 150, and a payment without an amount changes nothing. The new figure also replaces whatever
    // was typed in the amount field.
    remaining_ += p.amount.value_or(0.0);
    due_->setText(format_amount_pl(remaining_, currency_));
    amount_->setText(format_money_pl(remaining_));
    show_payments();
}

// The amount is handed over as typed text, so its parsing and checking belong to
// register_thread_payment(). Any failure returns before accept(), leaving the dialog open with the
// input intact and the amount focused.
void GroupPaymentDialog::save() {
    try {
        Session s = get_db();
        register_thread_payment(s, root_id_, amount_->text(), date_->date());
        // Must come before accept(), so the dialog reports success only for a payment that has
        // been stored.
        s.commit();
    } catch (const SettlementError &e) {
        prompts().warning(this, e.title(), e.text());
        amount_->setFocus();
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        amount_->setFocus();
        return;
    }
    accept();
}

}  // namespace tarvalo::gui
