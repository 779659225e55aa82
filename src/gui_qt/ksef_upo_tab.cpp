/*
 * Shows how far an invoice has come in KSeF and, once it is confirmed, what its UPO says.
 * show_invoice() keeps a copy of the invoice, picks a status line by its state and, for a
 * confirmed one, fills the rows and the XML view from the stored UPO. save_upo() later writes the
 * UPO of that kept copy, not the text on screen. The rows are addressed by position, so the Row
 * enum, the labels and the list of values must stay in the same order.
 */
#include "gui_qt/ksef_upo_tab.h"

#include "gui_qt/utils/prompts.h"
#include "logic/output_file.h"
#include "presentation/page_renderer.h"
#include "presentation/upo_details.h"
#include "gui_qt/status_colors.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUpoTab, "gui.invoice_preview")

namespace tarvalo::gui {

namespace {
// Row positions in the form. They index values_ and must match the order of row_labels_ in the
// constructor and of the values list in show_invoice(); a new row has to go into all three at the
// same place.
enum Row { kNip, kKsefNumber, kNumber, kIssued, kSent, kAssigned, kHash, kMode, kReceiver, kSession };
}

KsefUpoTab::KsefUpoTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    status_ = new QLabel(QStringLiteral("Status KSeF: Nieznany"));
    QFont f = status_->font();
    f.setPointSize(16);
    f.setBold(true);
    status_->setFont(f);
    status_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_);

    auto *group = new QGroupBox(QStringLiteral("Najważniejsze Informacje (z UPO)"));
    auto *form = new QFormLayout(group);
    row_labels_ = {QStringLiteral("NIP Sprzedawcy:"),       QStringLiteral("Numer KSeF Dokumentu:"),
                   QStringLiteral("Numer Faktury (UPO):"),  QStringLiteral("Data Wystawienia (UPO):"),
                   QStringLiteral("Data Przesłania:"),      QStringLiteral("Data Nadania Nr KSeF:"),
                   QStringLiteral("Skrót dokumentu:"),      QStringLiteral("Tryb wysyłki:"),
                   QStringLiteral("Podmiot Przyjmujący:"),  QStringLiteral("Numer Referencyjny Sesji:")};
    // Builds one value label per caption, so values_ and row_labels_ have equal length and share
    // their indexes.
    for (int i = 0; i < row_labels_.size(); ++i) {
        auto *value = new QLabel(QStringLiteral("-"));
        // The texts come from invoice data and the UPO. Without this QLabel would guess the format
        // and could render a value that looks like markup.
        value->setTextFormat(Qt::PlainText);
        // These two numbers can be selected with the mouse and copied.
        if (i == kKsefNumber || i == kSession) value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Long values wrap here instead of forcing the whole tab wider.
        if (i == kHash || i == kReceiver) value->setWordWrap(true);
        form->addRow(row_labels_.at(i), value);
        values_ << value;
    }
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    save_ = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("Zapisz plik UPO (XML)"));
    connect(save_, &QPushButton::clicked, this, &KsefUpoTab::save_upo);
    buttons->addWidget(save_);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *caption = new QLabel(QStringLiteral("Pełna treść techniczna UPO (XML):"));
    layout->addWidget(caption);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setPlaceholderText(QStringLiteral("Brak treści UPO."));
    text_->setFont(QFont(QStringLiteral("Monospace")));
    text_->setAccessibleName(caption->text());
    caption->setBuddy(text_);
    layout->addWidget(text_, 1);
}

// Finds a row by its exact caption, colon included, such as "Tryb wysyłki:". An unknown caption
// gives a null string, which differs from the "-" of an unfilled row.
QString KsefUpoTab::field(const QString &row_label) const {
    const qsizetype i = row_labels_.indexOf(row_label);
    return i < 0 ? QString() : values_.at(i)->text();
}

void KsefUpoTab::set_status(const QString &text, const QString &colour) {
    status_->setText(text);
    // The colour passes through text_colour_css() together with the label's palette, so callers
    // give a plain name or hex value and not a finished style.
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(text_colour_css(colour, status_->palette())));
}

void KsefUpoTab::set_field(int row, const QString &value) { values_.at(row)->setText(value); }

void KsefUpoTab::show_invoice(const Invoice &invoice) {
    // Kept because save_upo() runs later, from the button, and needs the number and the UPO of the
    // invoice on display.
    invoice_ = invoice;
    using presentation::KsefState;
    switch (presentation::ksef_state(invoice)) {
    case KsefState::NotSent:
        set_status(QStringLiteral("Faktura niewysłana do KSeF"), QStringLiteral("gray"));
        save_->setEnabled(false);
        text_->clear();
        return;
    // A downloaded invoice has no UPO to read, so its few rows are filled from the invoice itself.
    case KsefState::Downloaded:
        set_status(QStringLiteral("POBRANA Z KSEF"), QStringLiteral("#0288D1"));
        save_->setEnabled(false);
        text_->setPlainText(QStringLiteral("Brak UPO dla faktur zakupowych (pobranych)."));
        set_field(kKsefNumber, invoice.ksef_number);
        set_field(kNumber, invoice.number);
        if (invoice.date_issue.isValid())
            set_field(kIssued, invoice.date_issue.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return;
    case KsefState::AwaitingUpo:
        set_status(QStringLiteral("WYSŁANA - OCZEKIWANIE NA UPO"), QStringLiteral("orange"));
        save_->setEnabled(false);
        text_->setPlainText(QStringLiteral("Brak UPO w bazie. Pobierz UPO z menu faktury aby zobaczyć szczegóły."));
        return;
    // The one state that goes on past the switch; the others have returned, so the code below may
    // rely on a confirmed invoice.
    case KsefState::Confirmed: break;
    }
    set_status(QStringLiteral("WYSŁANA I POTWIERDZONA (UPO)"), QStringLiteral("green"));
    save_->setEnabled(true);
    // Reindented for reading only. invoice_.upo_xml keeps the stored form, which is what gets
    // saved.
    text_->setPlainText(presentation::reindented_xml(invoice.upo_xml));
    const presentation::UpoFields f = presentation::read_upo_fields(invoice.upo_xml);
    // A parse error is only logged: the status stays confirmed, saving stays possible, and the
    // rows take whatever read_upo_fields() returned.
    if (!f.parse_error.isEmpty()) qCWarning(lcUpoTab).noquote() << "UPO Parse Error:" << f.parse_error;
    // In Row order, since the loop uses the list position as the row number: f.hash is at index 6,
    // which is kHash.
    const QStringList values{f.seller_nip, f.ksef_number, f.invoice_number, f.issue_date, f.sent_date,
                             f.assigned_date, f.hash, f.mode, f.receiver, f.session_reference};
    for (int i = 0; i < values.size(); ++i) set_field(i, values.at(i));
}

void KsefUpoTab::save_upo() {
    // The button is disabled in the states without a UPO, but this is a public slot and can be
    // called directly, so it checks for itself.
    if (invoice_.upo_xml.isEmpty()) {
        prompts().warning(this, QStringLiteral("Brak UPO"), QStringLiteral("Brak treści UPO do zapisania."));
        return;
    }
    const QString path = prompts().save_file(this, QStringLiteral("Zapisz UPO XML"),
                                             presentation::default_file_name(QStringLiteral("UPO_"), invoice_.number,
                                                                             QStringLiteral(".xml")),
                                             QStringLiteral("Pliki XML (*.xml)"));
    // An empty path means that no file was chosen; it ends quietly, without a message.
    if (path.isEmpty()) return;
    try {
        // As stored, byte for byte: its signature and hash must keep matching.
        write_output_file(path, invoice_.upo_xml.toUtf8());
        // Inside the try block and after the write, so success is reported only when
        // write_output_file() did not throw.
        prompts().information(this, QStringLiteral("Zapisano"), QStringLiteral("Plik UPO został zapisany."));
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się zapisać pliku: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace tarvalo::gui
