#pragma once
// What the invoice editor collects, as typed: the one record that loading fills,
// the editor shows and edits, and saving (or `tarvalo-cli invoice save`) stores.
// Amounts, quantities and prices stay texts so that every caller reads them the
// same way (comma or point, empty as 0).
#include "database/enums.h"
#include "logic/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo {

// New: an empty invoice; Edit: a stored one; Duplicate: a new invoice filled
// from a stored one; Correction: a new correction of a stored invoice.
enum class DraftMode { New, Edit, Duplicate, Correction };

struct DraftItem {
    QString name;
    QString sku;    // "Indeks"
    QString pkwiu;
    QString unit = QStringLiteral("szt.");
    QString quantity = QStringLiteral("1");
    QString price = QStringLiteral("0");  // net or gross unit price, as the price mode says
    double vat_rate = 0.23;
    QString vat_rate_name = QStringLiteral("23%");
    QString vat_rate_kind;                // RateKind code kept from the stored line; empty: the rate table's
    QString gtu;                          // "GTU_01".."GTU_13"; empty or "Brak" is none
    std::optional<double> lump_sum_rate;  // lump-sum mode only
    QString description_key;              // additional line description: title
    QString description_value;            //   and text
    // A correction's line: the stored line of the corrected invoice it states anew
    // (kept through the editor, so lines match by identity, not position); 0 for a
    // line the correction adds.
    qint64 corrected_line_id = 0;
};

struct DraftPayment {
    QString method = QStringLiteral("Przelew");
    QString amount = QStringLiteral("0.00");  // with the "%" box: a percentage of the gross total
    bool percent = false;
    QDate date;  // due date
};

// A number proposed for a sales invoice while its issue date changes; saving
// uses it instead of numbering again.
struct NumberProposal {
    QString number;
    std::optional<qint64> sequence_number;  // none for a restored number the program never gave
    int sequence_year = 0;
    std::optional<int> sequence_month;  // monthly numbering only
};

// An intra-Community supply of a new means of transport: the vehicle and the
// invoice line that delivers it.
struct DraftNewVehicle {
    bool on = false;
    int line = 1;                          // 1-based line of the invoice
    QDate first_use;                       // day it was admitted to use
    QString kind = QStringLiteral("LAND");  // "LAND" (mileage), "WATER" or "AIR" (hours of use)
    QString usage;                         // the mileage or the hours, as typed
    QString number;                        // VIN, hull or serial number; optional
    bool art_42_5 = false;                 // the obligation of art. 42 ust. 5 applies
};

struct InvoiceDraft {
    DraftMode mode = DraftMode::New;
    InvoiceCategory category = InvoiceCategory::SALES;
    bool lump_sum = false;   // lump-sum mode (sales of a lump-sum taxpayer)
    qint64 invoice_id = 0;   // Edit: the stored invoice
    qint64 source_id = 0;    // Duplicate/Correction: the stored invoice it starts from;
                             // for a correction the corrected one (after the chain redirection)

    QString number;          // number field text; empty sales number: numbered at save
    std::optional<NumberProposal> proposal;
    bool number_confirmed = false;  // a typed sales number outside the sequence was confirmed as an exception

    QDate date_issue = tarvalo::clock::today();
    QString place_of_issue;
    bool use_period = false;  // "Okres (Od-Do)" instead of one sale date
    QDate date_sale = tarvalo::clock::today();
    QDate period_start;
    QDate period_end;
    QDate receipt_date;       // purchases, "Data wpływu"; invalid: the issue date

    QString currency = QStringLiteral("PLN");
    QString currency_rate = QStringLiteral("1.0000");
    QDate currency_date;
    QString currency_table_number;  // the NBP table the rate comes from, e.g. "005/A/NBP/2026"

    std::optional<qint64> contractor_id;
    bool gross_prices = false;  // "Brutto" price mode
    std::vector<DraftItem> items;
    bool save_new_products = false;  // "Zapisuj nowe produkty w kartotece"

    std::vector<DraftPayment> payments;
    bool paid_box = false;          // "Oznacz fakturę jako w pełni zapłaconą"
    bool paid_box_by_user = false;  // ticked by the user, not by the payment summary
    QString bank_account;
    QString swift;      // shown only, not stored
    QString bank_name;  // shown only, not stored

    bool split_payment = false;
    bool cash_accounting = false;
    bool reverse_charge = false;
    bool exempt = false;
    QString exemption_basis_type;  // "USTAWA", "DYREKTYWA", "INNE" or empty
    QString exemption_basis;
    bool margin = false;
    QString margin_procedure_type;  // "UZYWANE", "DZIELA", "ANTYKI", "TURYSTYKA" or empty
    bool triangular = false;        // second taxpayer of a simplified triangular procedure
    DraftNewVehicle new_vehicle;

    bool has_order = false;
    QString order_number;
    QDate order_date;
    bool has_contract = false;
    QString contract_number;
    QDate contract_date;

    QString bdo;  // shown only (the company snapshot carries them)
    QString krs;

    QString notes;

    // Corrections (and a stored correction being edited).
    QString correction_reason;
    // "Moment podatkowy": a sale's tax point when it is not its day of sale
    // (art. 19a ust. 5 and 7: utilities, rent, leasing, telecom); invalid or
    // the day of sale: the day of sale.
    QDate tax_point;
    std::optional<int> correction_type;  // when it takes effect: a CorrectionEffect (FA(3) TypKorekty)
    QDate correction_date;               // the date of kEffectAtOtherDate
};

// What a save stored.
struct SavedInvoice {
    qint64 id = 0;
    QString number;
};

}  // namespace tarvalo
