#include "gui_qt/settlements/group_payment_dialog.h"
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
        for (size_t i = 1; i < thread->documents.size(); ++i) {
            const Invoice &c = thread->documents[i];
            const QString date = c.date_issue.isValid() ? c.date_issue.date().toString(QStringLiteral("yyyy-MM-dd"))
                                                        : QStringLiteral("?");
            auto *line = new QLabel(QStringLiteral("• %1 (z dn. %2)").arg(c.number, date));
            line->setObjectName(QStringLiteral("correctionLabel"));
            line->setStyleSheet(QStringLiteral("color: #555; margin-left: 10px; margin-top: 2px;"));
            layout->addWidget(line);
        }
    }

    auto *form = new QFormLayout;
    auto *due = new QLabel(QStringLiteral("%1 %2").arg(format_money(remaining),
                                                       thread ? thread->root.currency : QStringLiteral("PLN")));
    due->setObjectName(QStringLiteral("remainingLabel"));
    due->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; color: %1;")
                           .arg(text_colour_css(remaining > 0 ? QStringLiteral("red") : QStringLiteral("blue"), due->palette())));
    form->addRow(remaining >= 0 ? QStringLiteral("Do zapłaty:") : QStringLiteral("Do zwrotu:"), due);
    const QDateTime paid_date = thread ? thread->root.paid_date : QDateTime();
    date_ = polish_date_field(new QDateEdit(paid_date.isValid() ? paid_date.date() : tarvalo::clock::today()));
    date_->setObjectName(QStringLiteral("paymentDateEdit"));
    form->addRow(QStringLiteral("Data rozliczenia:"), date_);
    amount_ = new QLineEdit(format_money(remaining));
    amount_->setObjectName(QStringLiteral("amountEdit"));
    form->addRow(QStringLiteral("Kwota operacji:"), amount_);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &GroupPaymentDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void GroupPaymentDialog::save() {
    try {
        Session s = get_db();
        register_thread_payment(s, root_id_, amount_->text(), date_->date());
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
