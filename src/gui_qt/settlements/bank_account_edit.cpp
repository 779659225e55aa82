#include "gui_qt/settlements/bank_account_edit.h"

#include <QMouseEvent>

namespace tarvalo::gui {

BankAccountEdit::BankAccountEdit(QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Numer konta (26 cyfr)"));
    setInputMask(QStringLiteral("99 9999 9999 9999 9999 9999 9999; "));
}

QString BankAccountEdit::digits() const {
    QString out;
    for (QChar c : text()) {
        if (c.isDigit()) out += c;
    }
    return out;
}

void BankAccountEdit::mousePressEvent(QMouseEvent *event) {
    QLineEdit::mousePressEvent(event);
    // An empty mask would otherwise start typing wherever the click landed.
    if (digits().isEmpty()) setCursorPosition(0);
}

}  // namespace tarvalo::gui
