/*
 * Supplies the functions the invoice lists call to open the editor or preview and to start the
 * KSeF workflows. One shared set is built on first use and handed out by reference, so a function
 * replaced in it is what later calls run. The editor path can chain into sending: once the editor
 * is accepted with a send request, the saved invoice is read back and passed to the send function
 * held in that same set.
 */
#include "gui_qt/invoice_list_actions.h"

#include "database/database.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/ksef_send_flow.h"
#include "gui_qt/ksef_sync_flow.h"
#include "gui_qt/utils/prompts.h"

namespace tarvalo::gui {

namespace {
InvoiceListActions build_actions() {
    InvoiceListActions a;
    a.open_editor = [](QWidget *parent, InvoiceCategory category, InvoiceEditorMode mode, qint64 id) {
        // Gives the id only to the argument whose mode matches: Edit with id 7 yields 7, nullopt,
        // nullopt, and New yields three nullopts.
        const auto given = [&](InvoiceEditorMode m) { return mode == m ? std::optional<qint64>(id) : std::nullopt; };
        InvoiceDialog editor(parent, category, given(InvoiceEditorMode::Edit), given(InvoiceEditorMode::Duplicate),
                             given(InvoiceEditorMode::Correct));
        // Null when the parent is not an invoice list; sending is then neither offered nor
        // started.
        auto *view = qobject_cast<InvoiceView *>(parent);
        editor.set_send_offered(view && view->may_send_to_ksef());
        if (editor.exec() != QDialog::Accepted) return false;
        if (view && editor.send_requested() && invoice_list_actions().send_to_ksef) {
            // The stored row, as the list's own "Wyślij do KSeF" takes it.
            std::optional<Invoice> saved;
            try {
                saved = get_db().get<Invoice>(*editor.saved_id());
            } catch (const std::exception &e) {
                prompts().critical(view, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
            }
            // After a failed read nothing is sent, yet the result stays true because the editor
            // itself was accepted.
            if (saved) invoice_list_actions().send_to_ksef(*view, *saved);
        }
        return true;
    };
    a.open_preview = [](QWidget *parent, qint64 invoice_id, int tab) {
        InvoicePreviewDialog dialog(invoice_id, parent, tab);
        dialog.exec();
    };
    a.send_to_ksef = [](InvoiceView &view, const Invoice &invoice) { KsefSendFlow::start(view, invoice); };
    a.get_upo = [](InvoiceView &view, const Invoice &invoice) { get_upo(view, invoice); };
    a.sync_from_ksef = [](InvoiceView &view) { sync_from_ksef(view); };
    return a;
}
}  // namespace

InvoiceListActions &invoice_list_actions() {
    static InvoiceListActions actions = build_actions();
    return actions;
}

}  // namespace tarvalo::gui
