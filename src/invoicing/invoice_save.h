#pragma once
// Storing an invoice from what the editor collected: checks, number, snapshots,
// payment status and parts, annotations, items, auto-saved products and totals,
// all in one transaction of the caller's session.
#include "database/models.h"
#include "database/session.h"
#include "invoicing/invoice_draft.h"
#include "logic/invoice_amounts.h"

#include <stdexcept>

namespace tarvalo {

// The field the editor puts the focus on after a refusal.
enum class DraftField {
    None, Number, Items, Payments, Contractor, CorrectionReason, CorrectionDate, DateIssue,
    NewVehicleLine, NewVehicleDate, NewVehicleUsage, PeriodEnd, ReceiptDate, BankAccount
};

// A refusal or failure of a save: a title and text for the user, and where the
// fault is. Nothing was stored when it is thrown.
class InvoiceSaveError : public std::runtime_error {
public:
    InvoiceSaveError(QString title, QString text, DraftField field = DraftField::None, int row = 0)
        : std::runtime_error(text.toStdString()), title_(std::move(title)), text_(std::move(text)), field_(field),
          row_(row) {}
    const QString &title() const { return title_; }
    const QString &text() const { return text_; }
    DraftField field() const { return field_; }
    int row() const { return row_; }  // 1-based item or payment row, 0: none
    bool is_warning() const { return warning_; }
    InvoiceSaveError &as_warning() { warning_ = true; return *this; }
    // Not a refusal but a question: saving again with the answer stores the draft.
    bool is_question() const { return question_; }
    InvoiceSaveError &as_question() { warning_ = question_ = true; return *this; }

private:
    QString title_;
    QString text_;
    DraftField field_;
    int row_;
    bool warning_ = false;  // refused input (warning box) rather than a failure ("Błąd" box)
    bool question_ = false;
};

// Checks and stores the draft, then commits the session. Any refusal or
// failure rolls the session back and throws InvoiceSaveError; the draft is
// untouched, so the editor keeps everything typed.
SavedInvoice save_invoice(Session &session, const InvoiceDraft &draft);

// What a save reads from the database for a new invoice, given instead by a
// caller that holds it already (the demo data writes thousands at once).
struct NewInvoiceSources {
    std::optional<CompanyConfig> company;
    std::optional<Contractor> contractor;  // the draft's contractor_id
    std::optional<Invoice> parent;         // a correction: the corrected invoice
    QDateTime saved_at;                    // the moment of saving; invalid: now
    std::vector<VatRate> rates;            // the rate table the lines' kinds come from
};

// The records saving stores for a new draft (New, Duplicate or Correction):
// the invoice, its items, its payment parts and payments, with no ids and no invoice ids
// yet. Same checks of the input as a save (InvoiceSaveError); a sales invoice
// must bring its number (`proposal` or a typed one). The caller checks that
// the number is free and writes the records.
struct InvoiceRecords {
    Invoice invoice;
    std::vector<InvoiceItem> items;
    std::vector<InvoicePaymentBreakdown> payment_parts;
    std::vector<Payment> payments;  // paid at once or by the ticked box; no invoice id yet
};
InvoiceRecords new_invoice_records(const InvoiceDraft &draft, const NewInvoiceSources &sources);

// The payment methods the editor offers, in its order.
const QStringList &payment_method_names();

// The amounts of item rows as saving computes and stores them, by the one
// computation (logic/invoice_amounts.h); rows whose numbers cannot be read count
// as nothing (a line of value 0), so the result has a line for every row.
InvoiceAmounts draft_item_amounts(const std::vector<DraftItem> &items, bool gross_prices);

// The gross total of the item rows as saving computes it.
double draft_gross_total(const InvoiceDraft &draft);

// Payment rows read as saving reads them: "%" rows as a share of `gross`;
// unreadable rows are left out.
struct PaymentRowValue {
    QString method;
    double amount = 0.0;
    QDate date;
};
std::vector<PaymentRowValue> read_payment_rows(const InvoiceDraft &draft, double gross);

// A method paid at once (cash, card, BLIK, ...), as saving counts it.
bool is_immediate_payment_method(const QString &method);

}  // namespace tarvalo
