/*
 * Asks for a country code and a tax number and closes with OK only when they pass the format
 * checks or the number is left empty. accept() normalises the typed texts, tests them and copies
 * them to code_ and number_, which the getters return. The fields themselves are not rewritten.
 * Cancel leaves both members untouched, so on a new dialog they are empty just as for manual
 * entry; the caller must look at the dialog's result to tell the two apart.
 */
#include "gui_qt/nip_entry_dialog.h"

#include "gui_qt/utils/prompts.h"
#include "logic/tax_number.h"
#include "gui_qt/status_colors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// True for an empty text, so callers test for emptiness or length separately.
bool only(const QString &text, bool (*allowed)(QChar)) {
    for (const QChar c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}
// Explicit ranges rather than QChar::isLetter() and isDigit(), which would also accept letters
// such as "Ł" and the digits of other scripts.
bool ascii_letter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }
bool letter_or_digit(QChar c) { return ascii_letter(c) || digit(c); }
}  // namespace

NipEntryDialog::NipEntryDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dane Kontrahenta"));
    setModal(true);
    setFixedSize(350, 150);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    code_edit_ = new QLineEdit(QStringLiteral("PL"));
    code_edit_->setObjectName(QStringLiteral("countryCodeEdit"));
    code_edit_->setMaxLength(2);
    code_edit_->setPlaceholderText(QStringLiteral("Kod (np. PL)"));
    code_edit_->setToolTip(QStringLiteral("Dwuliterowy kod kraju UE (np. PL, DE)"));
    form->addRow(QStringLiteral("Kod Kraju:"), code_edit_);
    number_edit_ = new QLineEdit;
    number_edit_->setObjectName(QStringLiteral("taxNumberEdit"));
    number_edit_->setPlaceholderText(QStringLiteral("Podaj NIP (bez kresek)"));
    form->addRow(QStringLiteral("NIP / TIN:"), number_edit_);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("Zostaw puste pola by wprowadzić kontrahenta ręcznie."));
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(text_colour_css(QStringLiteral("gray"), note->palette())));
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &NipEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The code is already filled with "PL", so typing can start at the number.
    number_edit_->setFocus();
}

// Overrides the virtual slot, so every acceptance goes through these checks. Returning without
// QDialog::accept() keeps the dialog open.
void NipEntryDialog::accept() {
    const QString code = code_edit_->text().trimmed().toUpper();
    QString number = number_edit_->text().trimmed();
    number.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    // "PL 526-025-02-74" is how a Polish NIP is usually written: ten digits are meant.
    if (code == QLatin1String("PL")) number = clean_tax_number(number, code);
    QString refusal;
    // Tested after the cleaning, so a number of just hyphens and blanks also means manual entry.
    // The country code is not checked in this case, and both results are emptied even though the
    // field may still say "PL".
    if (number.isEmpty()) {
        code_.clear();
        number_.clear();
        QDialog::accept();
        return;
    }
    // The first failing rule gives the message, from general to specific. "D1" fails on the code;
    // "PL" with "12345678A" fails on the letter before its length is looked at; "PL" with
    // "123456789" is reported as 9 characters. For other countries only the letters-and-digits
    // rule applies.
    if (code.size() != 2 || !only(code, ascii_letter)) {
        refusal = QStringLiteral("Kod kraju musi składać się z 2 liter (np. PL).");
    } else if (!only(number, letter_or_digit)) {
        refusal = QStringLiteral("NIP może zawierać tylko litery i cyfry.");
    } else if (code == QLatin1String("PL") && !only(number, digit)) {
        refusal = QStringLiteral("Polski NIP musi składać się wyłącznie z cyfr.");
    } else if (code == QLatin1String("PL") && number.size() != 10) {
        refusal = QStringLiteral("Polski NIP musi mieć 10 znaków (wpisano %1).").arg(number.size());
    } else if (code == QLatin1String("PL")) {
        refusal = polish_nip_problem(number);  // the check digit
    }
    // The field to correct is found from the wording: the code's message must keep beginning with
    // "Kod", or the focus goes to the number instead.
    if (!refusal.isEmpty()) {
        prompts().warning(this, QStringLiteral("Błąd"), refusal);
        (refusal.startsWith(QLatin1String("Kod")) ? code_edit_ : number_edit_)->setFocus();
        return;
    }
    code_ = code;
    number_ = number;
    QDialog::accept();
}

}  // namespace tarvalo::gui
