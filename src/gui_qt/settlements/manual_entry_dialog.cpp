/*
 * Collects the fields of a manual settlement entry and lets the dialog close as accepted only when
 * the entry passes its check. The Save button leads through accept() to done(), which builds the
 * entry from the widgets and tests it with manual_entry_problem(). Nothing is stored here: the
 * caller reads entry() after the dialog is accepted.
 */
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "logic/clock.h"

#include "gui_qt/settlements/bank_account_edit.h"
#include "gui_qt/utils/date_field.h"
#include "gui_qt/utils/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tarvalo::gui {

// The widgets are created without a parent; adding them to the form layout below hands them to the
// dialog, which then deletes them.
ManualEntryDialog::ManualEntryDialog(QWidget *parent)
    : QDialog(parent),
      type_(new QComboBox),
      party_(new QLineEdit),
      description_(new QLineEdit),
      account_(new BankAccountEdit),
      deadline_(new QDateEdit(tarvalo::clock::today())),
      amount_(new QDoubleSpinBox) {
    setObjectName(QStringLiteral("ManualEntryDialog"));
    setWindowTitle(QStringLiteral("Dodaj Rozrachunek Ręcznie"));
    resize(400, 300);
    type_->addItems({QStringLiteral("Sprzedaż"), QStringLiteral("Zakup"), QStringLiteral("Podatek"),
                     QStringLiteral("Inne")});
    type_->setObjectName(QStringLiteral("typeCombo"));
    party_->setObjectName(QStringLiteral("partyEdit"));
    party_->setPlaceholderText(QStringLiteral("Nazwa kontrahenta / Zobowiązania"));
    description_->setObjectName(QStringLiteral("descriptionEdit"));
    description_->setPlaceholderText(QStringLiteral("Opis / Numer dokumentu"));
    account_->setObjectName(QStringLiteral("accountEdit"));
    deadline_->setObjectName(QStringLiteral("deadlineEdit"));
    polish_date_field(deadline_);
    amount_->setObjectName(QStringLiteral("amountSpin"));
    amount_->setDecimals(2);
    // The lower bound keeps zero and negative amounts out, so the smallest entry is 0.01 zł.
    amount_->setRange(0.01, 1000000.00);
    amount_->setSuffix(QStringLiteral(" zł"));
    amount_->setValue(0.01);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Typ:"), type_);
    form->addRow(QStringLiteral("Podmiot:"), party_);
    form->addRow(QStringLiteral("Opis:"), description_);
    form->addRow(QStringLiteral("Numer konta:"), account_);
    form->addRow(QStringLiteral("Termin Płatności:"), deadline_);
    form->addRow(QStringLiteral("Kwota:"), amount_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// accept() and reject() both end here, so one override covers every way of closing through them.
// Only an accepted result is checked, which lets Cancel work with invalid input; on a problem the
// base done() is not called and the dialog stays open.
void ManualEntryDialog::done(int result) {
    if (result == QDialog::Accepted) {
        if (const QString problem = manual_entry_problem(entry()); !problem.isEmpty()) {
            prompts().warning(this, QStringLiteral("Błąd"), problem);
            account_->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QDialog::done(result);
}

ManualEntry ManualEntryDialog::entry() const {
    ManualEntry e;
    // The visible label is itself the value passed on, so rewording an item of the combo box
    // changes the type of new entries.
    e.type = type_->currentText();
    e.party = party_->text().trimmed();
    e.description = description_->text().trimmed();
    // Takes the text as displayed, with the blanks between groups, rather than number().
    e.account = account_->text();
    e.deadline = deadline_->date();
    e.amount = amount_->value();
    return e;
}

}  // namespace tarvalo::gui
