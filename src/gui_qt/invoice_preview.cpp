/*
 * Shows one stored invoice in three tabs and prints it, exports it as PDF or saves its XML. The
 * constructor loads the invoice and the company into data_ through session_, and the slots work on
 * that loaded copy, so later changes in the database do not appear in an open preview. Screen,
 * printer and PDF all go through render_page(), which reads data_ anew at each call; that is how
 * the duplicate mark reaches paper and file. Without data_ the first tab carries an error and the
 * commands return at once. Closing by done() releases both members.
 */
#include "gui_qt/invoice_preview.h"

#include "database/database.h"
#include "gui_qt/ksef_upo_tab.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/tool_bar_keys.h"
#include "ksef/offline_invoices.h"
#include "ksef/xml_generator.h"
#include "logic/clock.h"
#include "logic/output_file.h"
#include "presentation/invoice_document.h"
#include "presentation/page_renderer.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QPalette>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// One key for restoring and saving, so the window's last size and place are shared by the previews
// of all invoices.
const QString kGeometryKey = QStringLiteral("invoicePreviewGeometry");
}

InvoicePreviewDialog::InvoicePreviewDialog(qint64 invoice_id, QWidget *parent, int initial_tab)
    : QDialog(parent), invoice_id_(invoice_id) {
    setWindowTitle(QStringLiteral("Podgląd Faktury"));
    safe_restore_geometry(this, kGeometryKey, 0.45, 0.8, 500, 600);

    // The session must exist before the page data is loaded with it. With no company record, data_
    // stays empty and the dialog still opens, showing the error text set below. Nothing is caught
    // here, so a failing read leaves the constructor as an exception.
    session_.emplace(get_db());
    if (const std::optional<CompanyConfig> company = session_->first<CompanyConfig>())
        data_ = presentation::load_page_data(*session_, invoice_id_, *company);

    auto *layout = new QVBoxLayout(this);
    tool_bar_ = new QToolBar(this);
    tool_bar_->setObjectName(QStringLiteral("previewToolBar"));
    tool_bar_->addAction(QStringLiteral("&Drukuj"), QKeySequence::Print, this, &InvoicePreviewDialog::print_invoice);
    tool_bar_->addAction(QStringLiteral("Eksportuj &PDF"), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                         &InvoicePreviewDialog::export_pdf);
    tool_bar_->addAction(QStringLiteral("Zapisz &XML"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                         &InvoicePreviewDialog::save_xml);
    tool_bar_->addSeparator();
    // The stored invoice again, marked as its duplicate and dated today (art. 106l): printed or
    // exported as such while ticked; no new number, nothing stored.
    duplicate_action_ = tool_bar_->addAction(QStringLiteral("Duplikat"));
    duplicate_action_->setCheckable(true);
    duplicate_action_->setToolTip(QStringLiteral("Pokaż, drukuj i eksportuj jako duplikat z dzisiejszą datą"));
    connect(duplicate_action_, &QAction::toggled, this, &InvoicePreviewDialog::show_as_duplicate);
    tool_bar_->addSeparator();
    tool_bar_->addAction(QStringLiteral("Zamknij"), this, &QDialog::accept);
    reach_tool_bar_by_keyboard(tool_bar_);
    layout->addWidget(tool_bar_);

    tabs_ = new QTabWidget(this);
    page_view_ = new QTextBrowser;
    page_view_->setReadOnly(true);
    // A QTextBrowser would otherwise follow a clicked link itself and replace the invoice page
    // with the link's target.
    page_view_->setOpenLinks(false);
    page_view_->setContentsMargins(0, 0, 0, 0);
    page_view_->document()->setDocumentMargin(0);
    page_view_->setAccessibleName(QStringLiteral("Wizualizacja Faktury"));
    // The page is paper: it keeps its printed colours in the dark theme too.
    QPalette paper = page_view_->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    page_view_->setPalette(paper);
    // The order of the addTab calls fixes the indexes that initial_tab refers to: 2 opens the XML
    // view. A tab inserted earlier would shift the callers' numbers. Each addTab also takes
    // ownership of its widget, which is why they are created without a parent.
    tabs_->addTab(page_view_, QStringLiteral("Wizualizacja Faktury"));
    ksef_tab_ = new KsefUpoTab;
    tabs_->addTab(ksef_tab_, QStringLiteral("Szczegóły KSeF / UPO"));
    xml_view_ = new QTextBrowser;
    xml_view_->setReadOnly(true);
    xml_view_->setFont(QFont(QStringLiteral("Monospace")));
    xml_view_->setAccessibleName(QStringLiteral("Podgląd XML (Faktura)"));
    tabs_->addTab(xml_view_, QStringLiteral("Podgląd XML (Faktura)"));
    layout->addWidget(tabs_);

    // With no data only the page tab gets a message and the other two stay empty; show_xml() is
    // called in the else branch alone because it reads data_ without checking it.
    if (!data_) {
        page_view_->setHtml(QStringLiteral("<h2>Błąd: Brak danych faktury lub konfiguracji firmy.</h2>"));
    } else {
        page_view_->setHtml(generate_html());
        ksef_tab_->show_invoice(data_->invoice);
        show_xml();
    }
    tabs_->setCurrentIndex(initial_tab);
}

void InvoicePreviewDialog::show_as_duplicate(bool on) {
    if (!data_) return;
    // A null date means the invoice itself, a valid one its duplicate of that day. Only the loaded
    // copy changes, so the next print or export follows the tick without being told about it.
    data_->duplicate_day = on ? clock::today() : QDate();
    page_view_->setHtml(generate_html());
}

// Needs both session_ and data_ to be set; the callers check data_, and the session is released
// together with it. Renders made for the printer or a PDF also add their code images to the
// on-screen document.
presentation::InvoicePage InvoicePreviewDialog::render_page() {
    presentation::InvoicePage page = presentation::render_invoice_page(*session_, *data_);
    // The pictures of the codes are handed to the page by name, whatever the
    // browser makes of data addresses.
    for (const presentation::PageCode &code : page.codes)
        page_view_->document()->addResource(QTextDocument::ImageResource, QUrl(code.data_url), code.image);
    return page;
}

QString InvoicePreviewDialog::generate_html() {
    if (!data_) return {};
    return render_page().html;
}

// A document already held in ksef_xml is shown as it is. Otherwise one is provided, unless the
// invoice may not have one generated. The last line reads the invoice's own field after
// provide_document(), not the returned value, which is used here for its error alone.
void InvoicePreviewDialog::show_xml() {
    if (data_->invoice.ksef_xml.isEmpty()) {
        if (!presentation::may_generate_document(data_->invoice)) {
            xml_view_->setPlainText(QStringLiteral("Brak dokumentu FA(3): faktura zakupowa nie została pobrana z KSeF."));
            return;
        }
        const presentation::ProvidedDocument doc =
            presentation::provide_document(*session_, data_->invoice, data_->company);
        if (!doc.error.isEmpty()) {
            xml_view_->setPlainText(QStringLiteral("Błąd generowania XML: %1").arg(doc.error));
            return;
        }
    }
    xml_view_->setPlainText(data_->invoice.ksef_xml);
}

void InvoicePreviewDialog::print_invoice() {
    if (!data_) return;
    QPrinter printer(QPrinter::ScreenResolution);
    // The dialog writes the user's choices into this printer object, so the pages must be drawn on
    // the same one. Cancelling, or a render error, returns before note_handed_out(): an invoice
    // that did not get out is not recorded as handed out.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        presentation::render_pages(render_page(), printer);
    } catch (const presentation::RenderError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    note_handed_out();
}

void InvoicePreviewDialog::note_handed_out() {
    try {
        // Uses a session of its own, apart from the one the dialog holds, and commits only if a
        // transaction is open after the call. A database error becomes a warning, as the printout
        // or PDF cannot be taken back.
        Session s = get_db();
        ksef::note_handed_out(s, data_->invoice);
        if (s.in_transaction()) s.commit();
    } catch (const DatabaseError &e) {
        // The page is out already; the send then goes without the offline mark.
        prompts().warning(this, QStringLiteral("Błąd"),
                          QStringLiteral("Nie zapisano, że faktura została wydana przed wysłaniem do KSeF: ") + e.message());
    }
}

void InvoicePreviewDialog::export_pdf() {
    if (!data_) return;
    const QString path = prompts().save_file(
        this, QStringLiteral("Zapisz PDF"),
        presentation::default_file_name(QStringLiteral("Faktura_"), data_->invoice.number, QStringLiteral(".pdf")),
        QStringLiteral("Pliki PDF (*.pdf)"));
    // An empty path means the file prompt was cancelled; nothing is rendered or recorded.
    if (path.isEmpty()) return;
    try {
        presentation::write_pdf(render_page(), path);
    } catch (const presentation::RenderError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    note_handed_out();
    prompts().information(this, QStringLiteral("PDF"), QStringLiteral("Zapisano pomyślnie."));
}

void InvoicePreviewDialog::save_xml() {
    if (!data_) return;
    const Invoice &inv = data_->invoice;
    // The check comes before the file prompt, so the user is not asked for a name when there is
    // nothing to write.
    if (inv.ksef_xml.isEmpty() && !presentation::may_generate_document(inv)) {
        prompts().warning(this, QStringLiteral("Brak dokumentu"),
                          QStringLiteral("Faktura zakupowa nie ma dokumentu FA(3) pobranego z KSeF."));
        return;
    }
    const QString path = prompts().save_file(
        this, QStringLiteral("Zapisz XML"),
        presentation::default_file_name(QStringLiteral("Faktura_"), inv.number, QStringLiteral(".xml")),
        QStringLiteral("Pliki XML (*.xml)"));
    if (path.isEmpty()) return;
    try {
        // The stored document wins over a generated one. Generating happens inside the try because
        // it can fail just as the writing can; either failure is reported and skips the success
        // message.
        const QString xml = !inv.ksef_xml.isEmpty()
                                ? inv.ksef_xml
                                : ksef::KsefXmlGenerator::generate_invoice_xml(*session_, inv, data_->company);
        // Byte for byte: the file must keep the hash KSeF and the QR code know.
        write_output_file(path, xml.toUtf8());
    } catch (const ksef::KsefXmlError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("XML"), QStringLiteral("Zapisano pomyślnie."));
}

// QDialog's accept() and reject() both end here, so the geometry is saved whichever way the dialog
// is closed. Session and data go before the base call announces the result, and the slots that
// start with a check of data_ do nothing from then on.
void InvoicePreviewDialog::done(int result) {
    save_geometry(this, kGeometryKey);
    session_.reset();
    data_.reset();
    QDialog::done(result);
}

}  // namespace tarvalo::gui
