/*
 * Gives InvoiceDialog methods for loading, checks, numbering and saving empty bodies that change
 * nothing.
 */
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_dialog_state.h"

namespace tarvalo::gui {

void InvoiceDialog::load() {}
void InvoiceDialog::check_vat_limit() {}
void InvoiceDialog::check_edit_locks() {}
void InvoiceDialog::propose_number(bool) {}
void InvoiceDialog::save() {}

}  // namespace tarvalo::gui
