/*
 * Edits a single text of the company row, the extra invoice footer. The constructor builds the
 * field with its heading and a hint, and the load and store methods copy the text between the
 * field and `footer_extra`.
 */
#include "gui_qt/settings/footer_tab.h"
#include "gui_qt/status_colors.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarvalo::gui {

FooterTab::FooterTab(QWidget *parent) : ConfigSection(parent) {
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Dodatkowe informacje na fakturze:"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    footer_ = new QPlainTextEdit;
    footer_->setObjectName(QStringLiteral("footer_extra"));
    footer_->setMaximumHeight(80);
    // Keeps Tab for moving between controls, so it does not end up as a character in the footer.
    footer_->setTabChangesFocus(true);
    footer_->setPlaceholderText(QStringLiteral("Dodatkowe informacje do stopki (jeśli wypełnione)"));
    form->addRow(QStringLiteral("Stopka dodatkowa (2):"), footer_);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("Tekst ten będzie dołączany na końcu stopki faktury,\n"
                                           "jeśli pole zostanie wypełnione (min. 1 znak)."));
    // The colour is worked out from the label's palette once, when the tab is built.
    note->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(text_colour_css(QStringLiteral("grey"), note->palette())));
    layout->addWidget(note);
    layout->addStretch();
}

// Without a stored row the field is emptied, which also removes text left from an earlier load.
void FooterTab::load_config(const CompanyConfig *config) {
    footer_->setPlainText(config ? config->footer_extra : QString());
}

// Line breaks are kept, and a cleared field is stored as empty text.
void FooterTab::store_config(CompanyConfig &config) const { config.footer_extra = typed_text(footer_->toPlainText()); }

}  // namespace tarvalo::gui
