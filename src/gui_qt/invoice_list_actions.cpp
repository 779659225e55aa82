#include "gui_qt/invoice_list_actions.h"

#include "gui_qt/invoice_dialog.h"

namespace tarvalo::gui {

namespace {
InvoiceListActions build_actions() {
    InvoiceListActions a;
    a.open_editor = [](QWidget *parent, InvoiceCategory category, InvoiceEditorMode mode, qint64 id) {
        const auto given = [&](InvoiceEditorMode m) { return mode == m ? std::optional<qint64>(id) : std::nullopt; };
        InvoiceDialog editor(parent, category, given(InvoiceEditorMode::Edit), given(InvoiceEditorMode::Duplicate),
                             given(InvoiceEditorMode::Correct));
        return editor.exec() == QDialog::Accepted;
    };
    return a;
}
}  // namespace

InvoiceListActions &invoice_list_actions() {
    static InvoiceListActions actions = build_actions();
    return actions;
}

}  // namespace tarvalo::gui
