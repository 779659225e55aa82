/*
 * Edits one title-and-text pair in a modal-style form and hands it back through key() and value(),
 * which read the widgets directly and trim on every call. The constructor fills the fields from
 * the caller's strings and restores the window's earlier geometry last. Nothing checks the input
 * here, so the caller must deal with an empty title.
 */
#include "gui_qt/line_description_dialog.h"

#include "gui_qt/utils/geometry.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
const QString kGeometryKey = QStringLiteral("largeItemDialogGeometry");
}

LineDescriptionDialog::LineDescriptionDialog(QWidget *parent, const QString &key, const QString &value)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dodatkowy Opis Pozycji (KSeF)"));
    setMinimumSize(500, 300);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    key_ = new QLineEdit(key);
    key_->setObjectName(QStringLiteral("descriptionKeyEdit"));
    key_->setPlaceholderText(QStringLiteral("np. Numer seryjny, Kolor, Uwagi (wymagane)"));
    form->addRow(QStringLiteral("Tytuł (Klucz):"), key_);
    layout->addLayout(form);

    auto *caption = new QLabel(QStringLiteral("Opis (Wartość):"));
    value_ = new QPlainTextEdit(value);
    value_->setObjectName(QStringLiteral("descriptionValueEdit"));
    value_->setPlaceholderText(QStringLiteral("Szczegółowy opis pozycji faktury..."));
    // Tab moves on to the buttons instead of entering a tab character in the text.
    value_->setTabChangesFocus(true);
    caption->setBuddy(value_);
    layout->addWidget(caption);
    layout->addWidget(value_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    safe_restore_geometry(this, kGeometryKey, 0.4, 0.4, 500, 300);
}

QString LineDescriptionDialog::key() const { return key_->text().trimmed(); }
QString LineDescriptionDialog::value() const { return value_->toPlainText().trimmed(); }

// QDialog's accept() and reject() both end in done(), so overriding it stores the geometry on OK,
// Cancel and Escape alike. It is saved before the base call, which hides the dialog.
void LineDescriptionDialog::done(int result) {
    save_geometry(this, kGeometryKey);
    QDialog::done(result);
}

}  // namespace tarvalo::gui
