/*
 * Holds the Polish instruction for issuing correction invoices and shows it in a message box. The
 * text is kept apart from the showing, so it can be had without opening a window. Its main rule is
 * that a correction states the position as it should be afterwards, not the difference: of 10
 * pieces with 2 returned, the user enters 8.
 */
#include "gui_qt/correction_help.h"

#include "gui_qt/utils/prompts.h"

namespace tarvalo::gui {

QString correction_help_text() {
    // The adjacent literals are joined into one string, so a piece that breaks off in mid-sentence
    // must end with a space.
    return QStringLiteral(
        "<h3>Instrukcja Wystawiania Korekt</h3>"
        "<p>Logika korygowania faktur w systemie KSeF opiera się na wystawieniu dokumentu, który wskazuje stan "
        "<b>PO KOREKCIE</b>. System automatycznie wylicza różnicę względem faktury pierwotnej podczas księgowania, "
        "ale na fakturze korygującej musisz podać pełne, poprawne dane aktualne.</p>"
        "<h4>Scenariusz 1: Zmiana Ceny (np. Rabat)</h4><ul>"
        "<li>Zostawiasz <b>Ilość</b> bez zmian (np. 1).</li>"
        "<li>Wpisujesz nową, poprawną <b>Cenę</b> (np. niższą).</li>"
        "<li>System wyliczy nową wartość pozycji.</li></ul>"
        "<h4>Scenariusz 2: Zwrot Towaru (Pełny)</h4><ul>"
        "<li>Zmieniasz <b>Ilość</b> na <b>0</b>.</li>"
        "<li>Cena pozostaje bez zmian (informacyjnie).</li>"
        "<li>Wartość pozycji wyniesie 0.00.</li></ul>"
        "<h4>Scenariusz 3: Zwrot Towaru (Częściowy)</h4><ul>"
        "<li>Zmieniasz <b>Ilość</b> na faktycznie zatrzymaną przez klienta (np. było 10, zwrócił 2 -&gt; wpisujesz "
        "8).</li>"
        "<li>Cena bez zmian.</li></ul>"
        "<h4>Scenariusz 4: Korekta Danych Formalnych</h4><ul>"
        "<li>Jeśli cena i ilość są poprawne, a zmieniły się np. dane nabywcy lub opis, pozycje pozostawiasz bez "
        "zmian (Ilość i Cena jak na fakturze pierwotnej).</li></ul>"
        "<p><b>Ważne:</b> W przypadku KSeF nie wysyłamy \"delty\" (różnicy), lecz stan docelowy pozycji. Wyjątkiem "
        "są specyficzne przypadki korekt zbiorczych, ale w standardowym procesie podajemy dane \"Jak powinno "
        "być\".</p>");
}

// The text is HTML, hence the prompt for formatted text.
void show_correction_help(QWidget *parent) {
    prompts().formatted_information(parent, QStringLiteral("Pomoc - Korekty"), correction_help_text());
}

}  // namespace tarvalo::gui
