#pragma once
// What the invoice editor keeps between loading and saving.
#include "gui_qt/invoice_dialog.h"
#include "invoicing/invoice_load.h"

namespace tarvalo::gui {

struct InvoiceDialog::Pending {
    LoadedDraft loaded;                     // mode, ids and what only saving needs back
    std::optional<NumberProposal> proposal;  // the number shown since the last date change
};

}  // namespace tarvalo::gui
