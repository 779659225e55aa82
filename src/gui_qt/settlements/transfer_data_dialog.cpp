/*
 * Shows the data for paying one settlement thread, together with a QR code that is redrawn as the
 * inputs change. The constructor loads the thread and the company once, derives the transfer data
 * from them and fills the fields. From then on, editing the account or switching the kind of code
 * leads to draw_code, which clears the code area and lets the bank or KSeF branch fill it with a
 * picture or an explaining text. Only save writes to the database, and it closes the dialog only
 * when that worked.
 */
#include "gui_qt/settlements/transfer_data_dialog.h"

#include "database/database.h"
#include "gui_qt/settlements/bank_account_edit.h"
#include "gui_qt/settlements/ksef_code.h"
#include "gui_qt/utils/prompts.h"
#include "logic/money.h"
#include "settlements/bank_qr_image.h"
#include "settlements/settlement_payment.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTransferDialog, "transfer_data_dialog")

namespace tarvalo::gui {

namespace {
// A different store from the list's filters: the last kind of code is kept under "Settings", not
// "Settlements".
QSettings qr_settings() { return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settings")); }

// A read-only line edit rather than a label, so the text can be selected and copied into a bank's
// form.
QLineEdit *read_only(const QString &text, const char *name) {
    auto *e = new QLineEdit(text);
    e->setReadOnly(true);
    e->setObjectName(QLatin1String(name));
    return e;
}
}  // namespace

TransferDataDialog::TransferDataDialog(qint64 root_id, QWidget *parent) : QDialog(parent), root_id_(root_id) {
    setObjectName(QStringLiteral("TransferDataDialog"));
    setWindowTitle(QStringLiteral("Dane do Przelewu"));
    // A failed load does not stop the dialog from opening. thread_ or company_ then stays empty,
    // and the code below has to cope with either being missing.
    try {
        Session s = get_db();
        thread_ = load_settlement_thread(s, root_id);
        company_ = s.first<CompanyConfig>();
    } catch (const std::exception &e) {
        qCWarning(lcTransferDialog).noquote() << "Transfer data error:" << e.what();
    }
    // Without a thread data_ keeps its default values, and the fields are filled from those.
    if (thread_) data_ = transfer_data(*thread_, company_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Poniżej znajdują się dane potrzebne do wykonania przelewu:")));
    // Takes the currency from data_, so it may only be used once the transfer data is set.
    const auto amount = [this](double value) { return format_money(value) + QLatin1Char(' ') + data_.currency; };
    if (data_.split_payment) {
        auto *box = new QLabel(QStringLiteral("MPP / Split Payment\n\nKwota Netto: %1\nKwota VAT: %2")
                                   .arg(amount(data_.net_part), amount(data_.vat_part)));
        box->setObjectName(QStringLiteral("splitPaymentBox"));
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background-color: #D32F2F; color: white; font-weight: bold; "
                                          "font-size: 11pt; border-radius: 5px; padding: 10px;"));
        layout->addWidget(box);
    }

    auto *kind = new QGroupBox(QStringLiteral("Rodzaj kodu QR"));
    auto *kind_row = new QHBoxLayout(kind);
    // Both buttons share the group box as parent, which makes them exclusive. Only a stored "bank"
    // selects the bank code; any other value, or none on the first run, selects KSeF.
    ksef_ = new QRadioButton(QStringLiteral("KSeF (Weryfikacja/Link)"));
    bank_ = new QRadioButton(QStringLiteral("Bank (Płatność)"));
    ksef_->setObjectName(QStringLiteral("ksefRadio"));
    bank_->setObjectName(QStringLiteral("bankRadio"));
    kind_row->addWidget(ksef_);
    kind_row->addWidget(bank_);
    (qr_settings().value(QStringLiteral("last_qr_mode")).toString() == QLatin1String("bank") ? bank_ : ksef_)
        ->setChecked(true);
    layout->addWidget(kind);

    code_box_ = new QGroupBox(QStringLiteral("Kod QR"));
    code_box_->setObjectName(QStringLiteral("codeArea"));
    auto *code_layout = new QVBoxLayout(code_box_);
    code_label_ = new QLabel;
    code_label_->setObjectName(QStringLiteral("codeLabel"));
    code_label_->setAlignment(Qt::AlignCenter);
    code_label_->setWordWrap(true);
    // Matches the 200 by 200 box that show_image scales to, so the area does not shrink when a
    // short text replaces the picture.
    code_label_->setMinimumSize(200, 200);
    caption_ = new QLabel;
    caption_->setObjectName(QStringLiteral("codeCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    code_layout->addWidget(code_label_);
    code_layout->addWidget(caption_);
    layout->addWidget(code_box_);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Odbiorca:"), read_only(data_.recipient, "recipientEdit"));
    form->addRow(QStringLiteral("Adres:"), read_only(data_.address, "addressEdit"));
    account_ = new BankAccountEdit;
    account_->setObjectName(QStringLiteral("accountEdit"));
    // Set before textChanged is connected, so filling the field does not draw a code yet.
    account_->setText(data_.account);
    if (data_.account.isEmpty())
        account_->setPlaceholderText(QStringLiteral("Wpisz numer konta aby wygenerować kod QR"));
    form->addRow(QStringLiteral("Nr Konta:"), account_);
    if (data_.tax_transfer) {
        // The micro-account follows from the NIP: nothing to type or save here.
        account_->setReadOnly(true);
        form->addRow(QStringLiteral("Identyfikator (NIP):"), read_only(data_.recipient_nip, "taxIdentifierEdit"));
    }
    form->addRow(QStringLiteral("Tytuł przelewu:"), read_only(data_.title, "titleEdit"));
    form->addRow(QStringLiteral("Kwota do zapłaty:"), read_only(amount(data_.remaining), "amountEdit"));
    layout->addLayout(form);
    // These rows appear under the same condition as the red box at the top, which gives the net
    // and VAT amounts.
    if (data_.split_payment) {
        // What a bank's split-payment form asks for, field by field, and the whole message.
        auto *message = new QGroupBox(QStringLiteral("Komunikat przelewu VAT"));
        auto *fields = new QFormLayout(message);
        fields->addRow(QStringLiteral("Kwota VAT:"), read_only(amount(data_.split.vat), "splitVatEdit"));
        fields->addRow(QStringLiteral("NIP dostawcy (IDC):"), read_only(data_.split.nip, "splitNipEdit"));
        fields->addRow(QStringLiteral("Numer faktury (INV):"), read_only(data_.split.invoice, "splitInvoiceEdit"));
        fields->addRow(QStringLiteral("Tekst (TXT):"), read_only(data_.split.text, "splitTextEdit"));
        fields->addRow(QStringLiteral("Komunikat:"), read_only(data_.split.message(), "splitMessageEdit"));
        layout->addWidget(message);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Zamknij"));
    layout->addWidget(buttons);
    // Ties the dialog to its size hint: it grows and shrinks with the code area's content, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Save goes to save() and not straight to accept(), so the dialog stays open with the typed
    // number when saving fails.
    connect(buttons, &QDialogButtonBox::accepted, this, &TransferDataDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(account_, &QLineEdit::textChanged, this, &TransferDataDialog::draw_code);
    // One of the two radio buttons is enough: they are exclusive, so choosing either one toggles
    // ksef_.
    connect(ksef_, &QRadioButton::toggled, this, &TransferDataDialog::draw_code);
    // The fields and the radio button were set before the connections existed, so the first code
    // has to be drawn by hand.
    draw_code();
}

QImage TransferDataDialog::code_image() const { return shown_image_; }
// Exactly one side speaks: with a picture shown the text is empty, otherwise it is whatever the
// label says.
QString TransferDataDialog::code_text() const { return shown_image_.isNull() ? code_label_->text() : QString(); }
QString TransferDataDialog::code_caption() const { return caption_->text(); }

// Also stores the chosen kind, so it is remembered without pressing Save. The old picture, text
// and caption are cleared first because show_text sets no caption: without that, a refusal could
// stand above the caption of the previous code.
void TransferDataDialog::draw_code() {
    qr_settings().setValue(QStringLiteral("last_qr_mode"), bank_->isChecked() ? QStringLiteral("bank")
                                                                             : QStringLiteral("ksef"));
    shown_image_ = QImage();
    code_label_->clear();
    caption_->clear();
    if (bank_->isChecked()) draw_bank_code();
    else draw_ksef_code();
}

void TransferDataDialog::draw_bank_code() {
    code_box_->setTitle(QStringLiteral("Kod QR do płatności (Aplikacja Bankowa)"));
    // Uses the account as it stands in the field, saved or not, so the code follows the typing. An
    // empty text in the result means no code can be made, and refusal says why.
    const BankQr qr = bank_qr(data_, account_->text());
    if (qr.text.isEmpty()) {
        show_text(qr.refusal);
        return;
    }
    try {
        // The picture is made before show_image is entered. If that throws, shown_image_ is still
        // null and code_text() returns the error text.
        show_image(bank_qr_image(qr.text), qr.caption);
    } catch (const std::exception &e) {
        qCWarning(lcTransferDialog).noquote() << QStringLiteral("QR Error: %1").arg(e.what());
        show_text(QStringLiteral("Błąd generowania QR: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TransferDataDialog::draw_ksef_code() {
    code_box_->setTitle(QStringLiteral("Kod QR do weryfikacji KSeF"));
    // Both are dereferenced below, so this check must stay in front. A missing company gives the
    // same message as a missing document.
    if (!thread_ || !company_) {
        show_text(QStringLiteral("Nie znaleziono dokumentu."));
        return;
    }
    try {
        // A session is opened for each drawing, since the constructor's one ended with its block.
        Session s = get_db();
        const KsefCode code = ksef_code(s, thread_->latest(), *company_);
        // A null picture is the ordinary way of saying that there is no code, with the reason in
        // error; exceptions are handled separately below.
        if (code.image.isNull()) show_text(code.error);
        else show_image(code.image, code.caption);
    } catch (const std::exception &e) {
        show_text(QStringLiteral("Błąd QR KSeF: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TransferDataDialog::show_image(const QImage &image, const QString &caption) {
    // The picture is kept at full size for code_image(); only the label gets the scaled one. The
    // proportions are kept, so 400 by 300 would be shown as 200 by 150.
    shown_image_ = image;
    code_label_->setPixmap(
        QPixmap::fromImage(image.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    caption_->setText(caption);
}

// Setting a text also removes a picture from the label. It leaves shown_image_ alone and relies on
// draw_code having cleared it.
void TransferDataDialog::show_text(const QString &text) { code_label_->setText(text); }

// Stores the field's current text for the thread's root. The handler for SettlementError comes
// first because the general one would catch it too, and only the first shows the error's own title
// and puts the cursor back into the account field.
void TransferDataDialog::save() {
    try {
        Session s = get_db();
        save_thread_account(s, root_id_, account_->text());
        s.commit();
    } catch (const SettlementError &e) {
        prompts().critical(this, e.title(), e.text());
        account_->setFocus();
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się zapisać numeru konta: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    prompts().information(this, QStringLiteral("Zapisano"), QStringLiteral("Zaktualizowano numer konta."));
    // Reached only after the commit; both error paths return earlier and leave the dialog open.
    accept();
}

}  // namespace tarvalo::gui
