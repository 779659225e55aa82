#pragma once
// A tab of the configuration screen that edits fields of the company row and is
// stored by "Zapisz wszystkie ustawienia". The screen loads every section from
// the stored row, asks each to check what was typed, then lets each write its
// fields into the row it saves.
#include "database/models.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace tarvalo::gui {

// What stops a save: the message and the control to put the focus on.
struct FormProblem {
    QWidget *field;
    QString text;
};

class ConfigSection : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~ConfigSection() override;

    // Fills the controls from the stored row; nullptr: there is none (a new or
    // emptied file), the controls show their initial values.
    virtual void load_config(const CompanyConfig *config) = 0;
    // Writes the controls' values into `config`.
    virtual void store_config(CompanyConfig &config) const = 0;
    virtual std::optional<FormProblem> check() const { return std::nullopt; }
};

// The text of a line as typed; an empty line is the empty text, not NULL.
inline QString typed_text(const QString &text) { return text.isNull() ? QString(QLatin1String("")) : text; }

}  // namespace tarvalo::gui
