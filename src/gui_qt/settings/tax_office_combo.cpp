/*
 * Fills an editable combo with the tax offices and translates between stored codes and the shown
 * text. The blank choice must stay at index 0: set_code selects it for an empty code, and code()
 * accepts matches only above it.
 */
#include "gui_qt/settings/tax_office_combo.h"

#include "logic/tax_offices.h"

#include <QCompleter>
#include <QLineEdit>

namespace tarvalo::gui {

TaxOfficeCombo::TaxOfficeCombo(QWidget *parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    addItem(QString(), QString());
    for (const TaxOffice &office : TAX_OFFICES) addItem(office.label(), office.code_text());
    lineEdit()->setPlaceholderText(QStringLiteral("Wpisz kod lub miasto..."));
    auto *completer = new QCompleter(model(), this);
    completer->setCompletionColumn(0);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    setCurrentIndex(0);
}

void TaxOfficeCombo::set_code(const QString &code) {
    if (code.isEmpty()) {
        setCurrentIndex(0);
        return;
    }
    int index = findData(code);
    if (index < 0) {  // not on the list: kept as stored, shown as it is
        // Index 1 keeps the blank item first. The code serves as both label and data, so code()
        // can read it back and a repeated set_code finds it instead of inserting it twice.
        insertItem(1, code, code);
        index = 1;
    }
    setCurrentIndex(index);
}

std::optional<QString> TaxOfficeCombo::code() const {
    const QString text = currentText().trimmed();
    if (text.isEmpty()) return QString(QLatin1String(""));
    // Compares the whole label without regard to letter case; part of a label does not match.
    const int by_label = findText(text, Qt::MatchFixedString);
    if (by_label > 0) return itemData(by_label).toString();
    const int by_code = findData(text);  // just the code typed
    if (by_code > 0) return itemData(by_code).toString();
    return std::nullopt;
}

}  // namespace tarvalo::gui
