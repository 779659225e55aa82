// Filling the invoice editor: the loaded draft into the widgets, then the VAT
// limit banner and the edit lock (a lock banner replaces a limit banner).
#include "gui_qt/annotations_tab.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_dialog_state.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/payments_tab.h"
#include "gui_qt/utils/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

namespace tarvalo::gui {

namespace {
// Shown when the VAT limit check reports "BLOCKED".
const QString kRedBanner = QStringLiteral(
    "background-color: #FFEBEE; color: #B71C1C; border: 2px solid red; font-weight: bold; font-size: 14px; "
    "padding: 6px;");
// Stands for every other limit text, so an unfamiliar status shows as a warning and not as a
// block.
const QString kOrangeBanner = QStringLiteral(
    "background-color: #FFF3E0; color: #E65100; border: 1px solid orange; font-weight: bold; padding: 6px;");
// Reserved for the edit lock, so a locked invoice can be told from a limit at a glance.
const QString kBlueBanner = QStringLiteral(
    "background-color: #E3F2FD; color: #0D47A1; border: 2px solid blue; font-weight: bold; font-size: 14px; "
    "padding: 6px;");

// An invalid date leaves the widget as it was; collect_draft() will then read back whatever date
// the widget already shows.
void set_date(QDateEdit *edit, const QDate &date) {
    if (date.isValid()) edit->setDate(date);
}
}  // namespace

// The first id that is set decides the mode, in the order edit, duplicate, correction; with none
// of them the draft is New with id 0. The result stays in pending_, where the VAT check, the lock
// check and collect_draft() read it, so those have to run after this.
void InvoiceDialog::load() {
    DraftMode mode = DraftMode::New;
    qint64 id = 0;
    if (invoice_id_) {
        mode = DraftMode::Edit;
        id = *invoice_id_;
    } else if (duplicated_invoice_id_) {
        mode = DraftMode::Duplicate;
        id = *duplicated_invoice_id_;
    } else if (corrected_invoice_id_) {
        mode = DraftMode::Correction;
        id = *corrected_invoice_id_;
    }
    if (!session_) return;
    try {
        pending_->loaded = load_invoice_draft(*session_, mode, category_, id);
    } catch (const std::exception &e) {
        // The widgets stay unfilled after a failed load, but mode and category are still recorded:
        // check_vat_limit(), check_edit_locks() and collect_draft() go by the mode whatever
        // happened here.
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        pending_->loaded.draft.mode = mode;
        pending_->loaded.draft.category = category_;
        return;
    }
    // Tested for null, not for empty: only a null message means that nothing was redirected.
    if (!pending_->loaded.redirect_message.isNull()) {
        prompts().information(this, QStringLiteral("Przekierowanie"), pending_->loaded.redirect_message);
    }
    if (correction_mode()) main_->show_corrected(pending_->loaded.corrected_label);
    fill(pending_->loaded.draft);
}

// Copies the draft into the widgets, the counterpart of collect_draft(). The order matters,
// because some setters change fields that are set further down.
void InvoiceDialog::fill(const InvoiceDraft &d) {
    InvoiceMainTab *m = main_;
    m->number_edit()->setText(d.number);
    {
        // Loading is no date change of the user's: no number proposal.
        const QSignalBlocker block(m->issue_date_edit());
        m->issue_date_edit()->setDate(d.date_issue);
    }
    if (QDateEdit *receipt = m->receipt_date_edit()) {
        // The receipt field can be absent. Where it exists and no receipt date is stored, the
        // issue date stands in: issued 10 May without a receipt date shows 10 May.
        set_date(receipt, d.receipt_date.isValid() ? d.receipt_date : d.date_issue);
    }
    m->place_edit()->setText(d.place_of_issue);
    m->set_period_mode(d.use_period);
    set_date(m->sale_date_edit(), d.date_sale);
    set_date(m->period_start_edit(), d.period_start);
    set_date(m->period_end_edit(), d.period_end);
    if (d.tax_point.isValid()) set_date(m->tax_point_edit(), d.tax_point);
    m->currency_combo()->setCurrentText(d.currency);
    m->currency_rate_edit()->setText(d.currency_rate);
    set_date(m->currency_date_edit(), d.currency_date);
    m->currency_table_edit()->setText(d.currency_table_number);

    // A contractor that can no longer be read is skipped, and contractor_ keeps its earlier value.
    if (d.contractor_id && session_) {
        if (std::optional<Contractor> c = session_->get<Contractor>(*d.contractor_id)) select_contractor(*c);
    }
    // After the contractor, whose VAT status presets the mode of a purchase.
    m->set_gross_mode(d.gross_prices);
    m->notes_edit()->setPlainText(d.notes);
    for (const DraftItem &item : d.items) m->items()->add_draft_row(item);
    if (m->correction_reason_edit()) {
        m->correction_reason_edit()->setText(d.correction_reason);
        // findData() gives -1 for a type the combo does not offer, and max() turns that into the
        // first entry. A draft without a type starts at kEffectAtCorrection.
        const int type = m->correction_type_combo()->findData(d.correction_type.value_or(kEffectAtCorrection));
        m->correction_type_combo()->setCurrentIndex(std::max(0, type));
        if (d.correction_date.isValid()) m->correction_date_edit()->setDate(d.correction_date);
    }

    payments_->set_rows(d.payments);
    payments_->bank_account_edit()->setText(d.bank_account);  // as stored, or the company's grouped
    payments_->set_bank_details(d.swift, d.bank_name);

    AnnotationsTab *a = annotations_;
    a->split_payment_box()->setChecked(d.split_payment);
    a->reverse_charge_box()->setChecked(d.reverse_charge);
    // A disabled cash box is unticked here whatever the draft says, while the disabled exemption
    // and margin boxes below keep the state they already have.
    a->cash_box()->setChecked(d.cash_accounting && a->cash_box()->isEnabled());
    if (a->exemption_box()->isEnabled()) a->exemption_box()->setChecked(d.exempt);
    // Basis and provision are filled only for an exempt draft whose basis can be chosen; otherwise
    // both fields keep their contents.
    if (d.exempt && a->basis_combo()->isEnabled()) {
        a->select_basis(d.exemption_basis_type);
        a->provision_edit()->setText(d.exemption_basis);
    }
    if (a->margin_box()->isEnabled()) a->margin_box()->setChecked(d.margin);
    if (d.margin) a->select_margin(d.margin_procedure_type);
    a->triangular_box()->setChecked(d.triangular);
    a->set_new_vehicle(d.new_vehicle);
    a->set_order({d.has_order, d.order_number, d.order_date});
    a->set_contract({d.has_contract, d.contract_number, d.contract_date});
    a->bdo_edit()->setText(d.bdo);
    a->krs_edit()->setText(d.krs);

    // Needed although the rows are already in: add_draft_row() ends with the table's signals
    // blocked, so totals_changed has so far reported only the default rows and not the loaded
    // amounts.
    recalculate_totals();
}

// Applies to sales only. An exception is just logged, and the save button then keeps the state it
// had.
void InvoiceDialog::check_vat_limit() {
    if (!is_sales() || !session_) return;
    try {
        const VatLimitBanner b = vat_limit_banner(*session_, category_, pending_->loaded.draft.mode);
        if (b.text.isEmpty()) {
            banner_->hide();
            return;
        }
        banner_->setText(b.text);
        banner_->setStyleSheet(b.status == QLatin1String("BLOCKED") ? kRedBanner : kOrangeBanner);
        banner_->show();
        // Disabling the button reaches further than the click: save() returns early for Ctrl+S
        // too, reject() closes without its question, and set_send_offered() keeps the send button
        // hidden.
        if (b.blocks_save) {
            save_->setEnabled(false);
            save_->setText(QStringLiteral("Zablokowane (Limit VAT)"));
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("VAT limit check failed: %1").arg(QString::fromUtf8(e.what()));
    }
}

// Must follow check_vat_limit(), since both write the same banner and button and the lock has to
// win. Only Edit mode is locked, so a duplicate or a correction of a locked invoice can still be
// saved.
void InvoiceDialog::check_edit_locks() {
    const EditLock &lock = pending_->loaded.lock;
    if (pending_->loaded.draft.mode != DraftMode::Edit || !lock.locked()) return;
    save_->setEnabled(false);
    save_->setText(lock.button_text());
    save_->setToolTip(lock.tooltip());
    banner_->setText(lock.banner());
    banner_->setStyleSheet(kBlueBanner);
    banner_->show();
    update_title(true);
}

}  // namespace tarvalo::gui
