// Reading the invoice editor back into a draft, proposing numbers and saving
// through the core's invoice saving. A refusal keeps the form as typed and
// puts the focus where the fault is.
#include "gui_qt/annotations_tab.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_dialog_state.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/new_vehicle_part.h"
#include "gui_qt/payment_row_widget.h"
#include "gui_qt/payments_tab.h"
#include "gui_qt/utils/prompts.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

namespace tarvalo::gui {

// Starts from a copy of the loaded draft and overwrites what the widgets hold. Both save() and
// propose_number() use it, so a new field has to be read here to reach either. Texts are passed on
// as typed, without parsing or checking.
InvoiceDraft InvoiceDialog::collect_draft() const {
    // What loading knew and the form does not show (mode, ids, a stored correction's terms) stays.
    InvoiceDraft d = pending_->loaded.draft;
    d.category = category_;
    d.lump_sum = lump_sum_mode_;
    const InvoiceMainTab *m = main_;
    d.number = m->number_edit()->text();
    // The proposal travels beside the number text and is not compared with it here.
    d.proposal = pending_->proposal;
    d.date_issue = m->issue_date_edit()->date();
    d.place_of_issue = m->place_edit()->text();
    d.use_period = m->period_mode();
    d.date_sale = m->sale_date_edit()->date();
    d.tax_point = m->tax_point_edit()->date();
    d.period_start = m->period_start_edit()->date();
    d.period_end = m->period_end_edit()->date();
    // Without a receipt field the date becomes null, replacing what the loaded draft had.
    d.receipt_date = m->receipt_date_edit() ? m->receipt_date_edit()->date() : QDate();
    d.currency = m->currency_combo()->currentText();
    d.currency_rate = m->currency_rate_edit()->text();
    d.currency_date = m->currency_date_edit()->date();
    d.currency_table_number = m->currency_table_edit()->text();
    d.contractor_id = contractor_ ? std::optional<qint64>(contractor_->id) : std::nullopt;
    d.gross_prices = m->gross_mode();
    // The copied draft still holds the loaded lines; without clearing them each stored line would
    // appear twice, once as loaded and once from the table.
    d.items.clear();
    for (int row = 0; row < m->items()->rowCount(); ++row) d.items.push_back(m->items()->row_data(row));
    d.save_new_products = m->save_products_box()->isChecked();
    d.notes = m->notes_edit()->toPlainText();
    // The reason field exists only in some editors. Without it the loaded reason, type and date
    // pass through unchanged.
    if (m->correction_reason_edit()) {
        d.correction_reason = m->correction_reason_edit()->text();
        d.correction_type = m->correction_type_combo()->currentData().toInt();
        // The date widget counts only for this type; for the others the loaded correction date
        // stays in the draft.
        if (d.correction_type == kEffectAtOtherDate) d.correction_date = m->correction_date_edit()->date();
    }

    // Cleared for the same reason as the items: the rows of the tab replace the loaded payments
    // and do not add to them.
    d.payments.clear();
    for (const PaymentRowWidget *row : payments_->rows()) {
        d.payments.push_back({row->method(), row->amount_text(), row->is_percent(), row->due_date()});
    }
    d.paid_box = payments_->paid();
    // Tells a tick set by the user from one set by the payment summary. A box ticked by the
    // summary gives paid_box true and paid_box_by_user false.
    d.paid_box_by_user = d.paid_box && !payments_->paid_ticked_by_summary();
    d.bank_account = payments_->bank_account();
    d.swift = payments_->swift_edit()->text();
    d.bank_name = payments_->bank_name_edit()->text();

    const AnnotationsTab *a = annotations_;
    d.split_payment = a->split_payment_box()->isChecked();
    d.cash_accounting = a->cash_box()->isChecked();
    d.reverse_charge = a->reverse_charge_box()->isChecked();
    d.exempt = a->exemption_box()->isChecked();
    d.exemption_basis_type = a->basis_code();
    d.exemption_basis = a->provision_edit()->text();
    d.margin = a->margin_box()->isChecked();
    d.margin_procedure_type = a->margin_code();
    d.triangular = a->triangular_box()->isChecked();
    d.new_vehicle = a->new_vehicle();
    const TermsReference order = a->order(), contract = a->contract();
    d.has_order = order.on;
    d.order_number = order.number;
    d.order_date = order.date;
    d.has_contract = contract.on;
    d.contract_number = contract.number;
    d.contract_date = contract.date;
    d.bdo = a->bdo_edit()->text();
    d.krs = a->krs_edit()->text();
    return d;
}

// Asks the core for a number that suits the form as it stands now. Field and stored proposal
// change together and only after success, so a failure leaves the previous number in place. With
// `silent` a failure goes to the log instead of a message box.
void InvoiceDialog::propose_number(bool silent) {
    if (!is_sales() || !session_) return;
    const InvoiceDraft draft = collect_draft();
    // An edited invoice whose issue date was never stored keeps its number on a date change.
    if (silent && draft.mode == DraftMode::Edit && !pending_->loaded.loaded_date_issue.isValid()) return;
    try {
        // The namespace is spelled out because the member of the same name would otherwise hide
        // the free function.
        const ProposalResult r = tarvalo::propose_number(*session_, draft);
        // A default setting made for the proposal is made again, and kept, by saving.
        if (session_->in_transaction()) session_->rollback();
        main_->number_edit()->setText(r.proposal.number);
        pending_->proposal = r.proposal;
        if (!silent) prompts().information(this, QStringLiteral("Numeracja"), proposal_message(r));
    } catch (const NumberingException &e) {
        // The session lives as long as the dialog, so a transaction left open by a failed proposal
        // would still be open for the next database call.
        if (session_->in_transaction()) session_->rollback();
        if (silent) qWarning().noquote() << e.message();
        else prompts().warning(this, QStringLiteral("Numeracja"), e.message());
    } catch (const std::exception &e) {
        if (session_->in_transaction()) session_->rollback();
        if (silent) qWarning().noquote() << QString::fromUtf8(e.what());
        else prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

// The button state is checked here as well because the Ctrl+S shortcut calls this slot directly,
// past a button disabled by the VAT limit or a lock.
void InvoiceDialog::save() {
    if (!session_ || !save_->isEnabled()) return;
    try {
        const SavedInvoice saved = save_invoice(*session_, collect_draft());
        // Set before accept(), so that whoever reacts to the closing dialog already finds the id;
        // send_requested() also stays false without it.
        saved_id_ = saved.id;
        accept();
    } catch (const InvoiceSaveError &e) {
        if (e.is_warning()) prompts().warning(this, e.title(), e.text());
        else prompts().critical(this, e.title(), e.text());
        // The dialog stays open with its contents. As accept() was not called, save_and_send()
        // sees no Accepted result and takes its send request back.
        focus_field(int(e.field()), e.row());
    }
}

// Translates the core's field and row into a widget and its tab: 0 main data, 1 payments, 2
// annotations. `row` counts from 1, so row 3 selects table row 2, and 0 names no particular row.
void InvoiceDialog::focus_field(int field, int row) {
    QWidget *target = nullptr;
    int tab = 0;
    switch (DraftField(field)) {
    case DraftField::Number: target = main_->number_edit(); break;
    case DraftField::DateIssue: target = main_->issue_date_edit(); break;
    case DraftField::PeriodEnd: target = main_->period_end_edit(); break;
    // This widget, like the correction fields below, may be null; the check after the switch then
    // leaves tab and focus alone.
    case DraftField::ReceiptDate: target = main_->receipt_date_edit(); break;
    case DraftField::Contractor: target = main_->contractor_button(); break;
    case DraftField::CorrectionReason: target = main_->correction_reason_edit(); break;
    case DraftField::CorrectionDate: target = main_->correction_date_edit(); break;
    case DraftField::Items:
        target = main_->items();
        // A row outside the table keeps the current cell and only the table gets the focus.
        if (row > 0 && row <= main_->items()->rowCount()) main_->items()->setCurrentCell(row - 1, 0);
        break;
    case DraftField::Payments: {
        tab = 1;
        const QList<PaymentRowWidget *> &rows = payments_->rows();
        // With three payments, row 2 gives index 1, while 0 or 5 falls back to the first payment.
        // With no payments there is no target and the tab does not change.
        const int index = row > 0 && row <= rows.size() ? row - 1 : 0;
        if (!rows.isEmpty()) target = rows[index]->amount_edit();
        break;
    }
    case DraftField::BankAccount:
        tab = 1;
        target = payments_->bank_account_edit();
        break;
    case DraftField::NewVehicleLine:
    case DraftField::NewVehicleDate:
    case DraftField::NewVehicleUsage: {
        tab = 2;
        const NewVehiclePart *v = annotations_->new_vehicle_part();
        // The casts give the branches one common type, as the spin box and the edits are different
        // widget classes.
        target = DraftField(field) == DraftField::NewVehicleLine   ? static_cast<QWidget *>(v->line_spin())
                 : DraftField(field) == DraftField::NewVehicleDate ? static_cast<QWidget *>(v->first_use_edit())
                                                                   : v->usage_edit();
        break;
    }
    case DraftField::None: break;
    }
    if (!target) return;
    // The tab comes first, because a widget on a hidden page gets the focus only once that page is
    // shown.
    tabs_->setCurrentIndex(tab);
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace tarvalo::gui
