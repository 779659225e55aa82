#include "gui_qt/invoice_list_actions.h"

namespace tarvalo::gui {

namespace {
InvoiceListActions build_actions() {
    InvoiceListActions a;
    return a;
}
}  // namespace

InvoiceListActions &invoice_list_actions() {
    static InvoiceListActions actions = build_actions();
    return actions;
}

}  // namespace tarvalo::gui
