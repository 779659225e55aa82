#pragma once
// The company's tax office: an editable choice of the official list, "{code} -
// {name}" with the code as data, and a completer that offers every office whose
// label contains the typed text in any letter case ("gdańsk", "2206"). It adds
// nothing the user types. A stored code that is not on the list is kept and
// shown as it is, so loading and saving never change it behind the user's back.
#include <QComboBox>
#include <optional>

namespace tarvalo::gui {

class TaxOfficeCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TaxOfficeCombo(QWidget *parent = nullptr);

    // Selects the office of `code`; the empty item for an empty code.
    void set_code(const QString &code);
    // The code of what the field shows: "" for the empty field; nullopt when
    // the text names no office (typed and not completed).
    std::optional<QString> code() const;
};

}  // namespace tarvalo::gui
