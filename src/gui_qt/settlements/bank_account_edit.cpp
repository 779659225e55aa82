#include "gui_qt/settlements/bank_account_edit.h"

#include "logic/bank_account.h"

namespace tarvalo::gui {

BankAccountEdit::BankAccountEdit(QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Numer konta (26 cyfr lub IBAN)"));
    setMaxLength(42);  // an IBAN of 34 characters in groups of four
    connect(this, &QLineEdit::textEdited, this, &BankAccountEdit::regroup);
}

QString BankAccountEdit::number() const {
    QString out;
    for (QChar c : text()) {
        if (c.isLetterOrNumber()) out += c.toUpper();
    }
    return out;
}

void BankAccountEdit::regroup(const QString &text) {
    if (text.isEmpty()) return;
    const QString grouped = format_bank_account(text);
    if (grouped == text) return;
    // setText does not emit textEdited, so this does not run again.
    setText(grouped);
    setCursorPosition(int(grouped.size()));
}

}  // namespace tarvalo::gui
