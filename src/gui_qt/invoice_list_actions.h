#pragma once
// What the invoice lists open and start elsewhere: the invoice editor, the
// preview and the KSeF workflows. Each is one function; an empty one means
// this build has no such feature yet, and the lists keep its buttons, icons
// and menu entries disabled with kNotAvailableYet as their tooltip. A feature
// plugs in by filling its function in invoice_list_actions.cpp; tests replace
// them to see what a list asked for.
#include "database/models.h"

#include <QString>
#include <functional>

class QWidget;

namespace tarvalo::gui {

class InvoiceView;

// How the editor is opened: empty, or from the stored invoice given with it.
enum class InvoiceEditorMode { New, Edit, Duplicate, Correct };

struct InvoiceListActions {
    // Opens the editor modally for the category; `invoice_id` is 0 for New.
    // True when the editor was accepted (something was saved).
    std::function<bool(QWidget *parent, InvoiceCategory category, InvoiceEditorMode mode, qint64 invoice_id)>
        open_editor;
    // Opens the preview modally on `tab` (0 page, 1 KSeF/UPO, 2 XML); may throw.
    std::function<void(QWidget *parent, qint64 invoice_id, int tab)> open_preview;
    // The KSeF workflows, run for the list that asks (they reload it when done).
    std::function<void(InvoiceView &view, const Invoice &invoice)> send_to_ksef;
    std::function<void(InvoiceView &view, const Invoice &invoice)> get_upo;
    std::function<void(InvoiceView &view)> sync_from_ksef;
};

// The actions in use.
InvoiceListActions &invoice_list_actions();

inline const QString kNotAvailableYet = QStringLiteral("Ta funkcja nie jest jeszcze dostępna w tej wersji programu.");

}  // namespace tarvalo::gui
