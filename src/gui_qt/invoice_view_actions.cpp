// The actions of an invoice list on one invoice: opening the editor and the
// preview, deleting, exporting the FA(3) document and the KSeF workflows.
#include "gui_qt/invoice_view.h"

#include "database/database.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/utils/prompts.h"
#include "ksef/xml_export.h"
#include "logic/output_file.h"
#include "ksef/xml_generator.h"
#include "logic/invoice_deletion.h"

#include <QDir>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInvoiceView)

namespace tarvalo::gui {

// The four editor slots below all pass through here. The editor is a hook held by
// invoice_list_actions(), so with no hook set the call does nothing. Only a true result reloads
// the list; after false the rows stay as they were last read.
void InvoiceView::open_editor(InvoiceEditorMode mode, qint64 invoice_id) {
    const InvoiceListActions &actions = invoice_list_actions();
    if (!actions.open_editor) return;
    if (actions.open_editor(this, category_, mode, invoice_id)) load_invoices();
}

// New passes 0 because there is no stored invoice to start from. The three slots below pass the id
// of their invoice, and the mode alone tells the editor what to do with it.
void InvoiceView::add_invoice() { open_editor(InvoiceEditorMode::New, 0); }
void InvoiceView::edit_invoice(const Invoice &invoice) { open_editor(InvoiceEditorMode::Edit, invoice.id); }
void InvoiceView::duplicate_invoice(const Invoice &invoice) { open_editor(InvoiceEditorMode::Duplicate, invoice.id); }
void InvoiceView::correct_invoice(const Invoice &invoice) { open_editor(InvoiceEditorMode::Correct, invoice.id); }

// An exception from the preview ends in a message box here and does not travel on into the Qt
// event loop, which is not built to carry exceptions.
void InvoiceView::show_ksef_info(const Invoice &invoice, int tab) {
    const InvoiceListActions &actions = invoice_list_actions();
    if (!actions.open_preview) return;
    try {
        actions.open_preview(this, invoice.id, tab);
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd Podglądu"), QString::fromUtf8(e.what()));
    }
}

// Works in up to three separate sessions: one to check, one to delete the invoice, one to remove
// its contractor. Each question is asked between sessions, never inside one.
void InvoiceView::delete_invoice(const Invoice &invoice) {
    // The stored row decides: a KSeF number may have arrived since the list was read.
    try {
        Session s = get_db();
        // A row that is already gone gives no refusal, so the question is still asked. The later
        // delete_invoice_checked may then return nothing, which leaves orphan empty and skips the
        // contractor question.
        if (const std::optional<Invoice> stored = s.get<Invoice>(invoice.id)) {
            if (const std::optional<QString> refusal = invoice_deletion_refusal(*stored)) {
                prompts().warning(this, QStringLiteral("Nie można usunąć"), *refusal);
                return;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceView).noquote() << QStringLiteral("Błąd usuwania faktury: %1").arg(QString::fromUtf8(e.what()));
        return;
    }
    if (!prompts().question(this, QStringLiteral("Usuń"), QStringLiteral("Czy usunąć fakturę %1?").arg(invoice.number)))
        return;

    std::optional<Contractor> orphan;
    try {
        Session s = get_db();
        // The contractor is looked up in the same session, after the deletion and before the
        // commit, so the search already counts without this invoice. The returned copy supplies
        // contractor_id once the row itself is gone.
        if (const std::optional<Invoice> deleted = delete_invoice_checked(s, invoice.id))
            orphan = contractor_without_invoices(s, deleted->contractor_id);
        s.commit();
    } catch (const InvoiceDeletionRefused &e) {
        // A refusal can still come after the first check passed, because the row may change while
        // the question is open.
        prompts().warning(this, QStringLiteral("Nie można usunąć"), e.message());
        return;
    } catch (const std::exception &e) {
        // Nothing was committed; the session rolled back as it closed.
        qCWarning(lcInvoiceView).noquote() << QStringLiteral("Błąd usuwania faktury: %1").arg(QString::fromUtf8(e.what()));
        load_invoices();
        return;
    }

    // Asked after the invoice's deletion is committed, so no write lock is held while the user decides.
    if (orphan && prompts().question(this, QStringLiteral("Usuń Kontrahenta"),
                                     QStringLiteral("Kontrahent '%1' nie ma już żadnych przypisanych faktur. "
                                                    "Czy usunąć go z bazy?")
                                         .arg(orphan->name))) {
        try {
            // A failure in this block is only logged. The invoice's deletion is already committed
            // and stands, and the reload below still runs.
            Session s = get_db();
            // Still without invoices: another screen may have used it meanwhile.
            if (contractor_without_invoices(s, orphan->id)) s.remove<Contractor>(orphan->id);
            s.commit();
        } catch (const std::exception &e) {
            qCWarning(lcInvoiceView).noquote()
                << QStringLiteral("Błąd usuwania kontrahenta: %1").arg(QString::fromUtf8(e.what()));
        }
    }
    load_invoices();
}

void InvoiceView::export_xml(const Invoice &invoice) {
    QString name = invoice.number;
    // A slash would be read as a folder separator: number FV/12/2024 gives the proposal
    // Faktura_FV_12_2024.xml.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString proposal = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads/Faktura_%1.xml").arg(name));
    const QString path =
        prompts().save_file(this, QStringLiteral("Zapisz XML"), proposal, QStringLiteral("Pliki XML (*.xml)"));
    if (path.isEmpty()) return;
    try {
        Session s = get_db();
        // The row is read again by id because the list's copy may be older than the database.
        const std::optional<Invoice> stored = s.get<Invoice>(invoice.id);
        if (!stored) {
            prompts().critical(this, QStringLiteral("Błąd Eksportu"), QStringLiteral("Nie znaleziono faktury w bazie."));
            return;
        }
        const std::optional<CompanyConfig> config = s.first<CompanyConfig>();
        // A stored document is written as it is and needs no company data.
        if (stored->ksef_xml.isEmpty() && !config) {
            prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Brak konfiguracji firmy!"));
            return;
        }
        // Building the bytes and writing them both happen inside the try, so the success message
        // is reached only when neither has thrown.
        write_output_file(path, ksef::invoice_xml_bytes(s, *stored, config));
    } catch (const ksef::KsefXmlError &e) {
        prompts().critical(this, QStringLiteral("Błąd Eksportu"), e.message());
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd Eksportu"), QString::fromUtf8(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Zapisano plik XML w:\n%1").arg(path));
}

void InvoiceView::send_to_ksef(const Invoice &invoice) {
    const InvoiceListActions &actions = invoice_list_actions();
    // Purchase lists, users without the send permission and an unset hook all end here without a
    // message.
    if (category_ != InvoiceCategory::SALES || !may_send_to_ksef() || !actions.send_to_ksef) return;
    actions.send_to_ksef(*this, invoice);
}

void InvoiceView::get_upo(const Invoice &invoice) {
    const InvoiceListActions &actions = invoice_list_actions();
    if (actions.get_upo) actions.get_upo(*this, invoice);
}

void InvoiceView::sync_from_ksef() {
    const InvoiceListActions &actions = invoice_list_actions();
    // Receiving has its own permission, separate from sending. user_ is tested first because it
    // may be empty, and an empty optional must not be dereferenced.
    if (!user_ || !user_->perm_receive_ksef || !actions.sync_from_ksef) return;
    actions.sync_from_ksef(*this);
}

}  // namespace tarvalo::gui
