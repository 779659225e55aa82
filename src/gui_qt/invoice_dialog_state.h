#pragma once
// What the invoice editor keeps between loading and saving.
#include "gui_qt/invoice_dialog.h"

#include <QDate>

namespace tarvalo::gui {

struct InvoiceDialog::Pending {
    std::optional<Invoice> stored;          // the edited invoice as loaded
    std::optional<QDate> loaded_issue_date;  // its issue date as loaded
    std::optional<qint64> parent_id;         // the corrected invoice, after the chain redirection
};

}  // namespace tarvalo::gui
