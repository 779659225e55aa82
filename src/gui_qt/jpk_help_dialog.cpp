/*
 * Shows a fixed Polish help page on the JPK_V7 file in a read-only rich-text view with an OK
 * button. The constructor builds everything once from one HTML constant; nothing is loaded or
 * saved, and the dialog keeps no state of its own.
 */
#include "gui_qt/jpk_help_dialog.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The raw string ends at the first closing parenthesis directly followed by a double quote, so the
// HTML may use quotes and parentheses but not that pair.
const char *const kHelp = R"(
<h3>Struktura JPK_V7 (M/K)</h3>
<p>Plik JPK_V7 składa się z dwóch części:</p>
<ul>
<li><b>Ewidencja</b> – wszystkie faktury sprzedaży i zakupu z okresu,</li>
<li><b>Deklaracja</b> – wylicza podatek VAT do zapłaty lub do zwrotu.</li>
</ul>
<h4>Kluczowe Pola Deklaracji:</h4>
<table border="1" cellpadding="4" cellspacing="0">
<tr><td><b>P_37</b></td><td>Łączna wysokość podstawy opodatkowania</td></tr>
<tr><td><b>P_38</b></td><td>Łączna wysokość podatku należnego</td></tr>
<tr><td><b>P_48</b></td><td>Łączna wysokość podatku naliczonego do odliczenia</td></tr>
<tr><td><b>P_51</b></td><td>Kwota do zapłaty do urzędu skarbowego (P_38 - P_48)</td></tr>
<tr><td><b>P_62</b></td><td>Nadwyżka podatku naliczonego przeniesiona na następny okres</td></tr>
</table>
<h4>Dostępne Akcje:</h4>
<ul>
<li><b>Generuj</b> – zwykły plik (cel złożenia 1),</li>
<li><b>Korekta</b> – plik korygujący (cel złożenia 2), składany po wykryciu błędu w poprzednim pliku,</li>
<li><b>JPK_FA</b> – plik zawierający wyłącznie faktury sprzedaży, składany zwykle na odrębne żądanie organu podatkowego.</li>
</ul>
<p><i>Pamiętaj o wybraniu właściwej metody rozliczenia (miesięcznej lub kwartalnej) w ustawieniach.</i></p>
)";
}  // namespace

JpkHelpDialog::JpkHelpDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Instrukcja JPK"));
    resize(650, 600);
    auto *layout = new QVBoxLayout(this);
    auto *browser = new QTextBrowser(this);
    browser->setAccessibleName(QStringLiteral("Instrukcja JPK"));
    // The constant holds UTF-8 bytes with Polish letters and has to be decoded as such.
    browser->setHtml(QString::fromUtf8(kHelp));
    layout->addWidget(browser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK emits accepted, which closes the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace tarvalo::gui
