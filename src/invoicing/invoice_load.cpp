/*
 * Builds the draft an invoice editor starts from. load_invoice_draft sets general defaults, lays
 * the company's settings over them, and for edit, duplicate and correction lets load_source copy a
 * stored invoice on top, so later layers win. A correction is first moved to the last document of
 * its chain. A single payment row is finally set to the gross total, which needs the lines to be
 * loaded already. Apart from this, the file formats decimals without losing precision and prepares
 * the warning about the VAT exemption limit.
 */
#include "invoicing/invoice_load.h"

#include "logic/date_text.h"
#include "logic/clock.h"

#include "database/models.h"
#include "database/relations.h"
#include "logic/bank_account.h"
#include "logic/money.h"
#include "invoicing/invoice_save.h"
#include "invoicing/new_vehicle.h"
#include "logic/revenue_service.h"

#include <QLocale>

namespace tarvalo {

namespace {

// Stored exemption bases and margin procedures may hold the display text
// instead of the code.
const QList<QPair<QString, QString>> &exemption_bases() {
    // Each pair is the display text, then the code; code_of depends on this order. The text must
    // match stored values exactly, so rewording an entry would stop older records from being
    // recognised.
    static const QList<QPair<QString, QString>> v{
        {QStringLiteral("Przepis ustawy albo aktu wydanego na podstawie ustawy, na podstawie którego podatnik stosuje "
                        "zwolnienie od podatku"),
         QStringLiteral("USTAWA")},
        {QStringLiteral("Przepis dyrektywy 2006/112/WE, który zwalnia od podatku taką dostawę towarów lub takie "
                        "świadczenie usług"),
         QStringLiteral("DYREKTYWA")},
        {QStringLiteral("Inna podstawa prawna wskazująca na to, że dostawa towarów lub świadczenie usług korzysta ze "
                        "zwolnienia"),
         QStringLiteral("INNE")}};
    return v;
}

// Same layout as exemption_bases: display text first, code second.
const QList<QPair<QString, QString>> &margin_procedures() {
    static const QList<QPair<QString, QString>> v{{QStringLiteral("towary używane"), QStringLiteral("UZYWANE")},
                                                  {QStringLiteral("dzieła sztuki"), QStringLiteral("DZIELA")},
                                                  {QStringLiteral("przedmioty kolekcjonerskie i antyki"), QStringLiteral("ANTYKI")},
                                                  {QStringLiteral("biura podróży"), QStringLiteral("TURYSTYKA")}};
    return v;
}

// Accepts either form and returns the code, so "dzieła sztuki" and "DZIELA" both give "DZIELA".
// Text found in neither column gives an empty result.
QString code_of(const QString &stored, const QList<QPair<QString, QString>> &entries) {
    for (const auto &[text, code] : entries) {
        if (stored == code || stored == text) return code;
    }
    return {};
}

// Follows a chain of corrections to its last document (at most ten steps).
Invoice last_in_chain(Session &s, Invoice invoice) {
    // The bound also ends the loop if the stored links form a circle. An invoice without
    // corrections comes back unchanged.
    for (int i = 0; i < 10; ++i) {
        std::optional<Invoice> next = latest_correction(s, invoice.id);
        if (!next) break;
        invoice = std::move(*next);
    }
    return invoice;
}

// Runs before load_source, which overwrites many of these fields with the stored invoice's values.
// What load_source does not set, such as the bank name and the SWIFT code, stays as the company
// has it now.
void apply_company_defaults(InvoiceDraft &d, const std::optional<CompanyConfig> &company, DraftMode mode) {
    const bool sale = d.category == InvoiceCategory::SALES;
    // Without a company record the draft keeps its built-in defaults.
    if (!company) {
        return;
    }
    d.place_of_issue = company->city;
    // Lump-sum taxation concerns the company's own revenue, so a purchase never gets it.
    d.lump_sum = sale && company->taxation_form == TaxationForm::RYCZALT;
    if (sale) {
        d.swift = company->swift_code;
        d.bank_name = company->bank_name;
        d.exemption_basis_type = company->vat_exemption_basis_type;
        d.exemption_basis = company->vat_exemption_basis;
        // A seller who is not a VAT payer starts with an exempt invoice and gross prices; for a
        // VAT payer only the cash method is taken over.
        if (!company->is_vat_payer) {
            d.exempt = true;
            d.gross_prices = true;
        } else {
            // The cash method depends on the VAT status only, not on the income-tax form.
            d.cash_accounting = company->is_cash_method;
        }
    }
    // Left out for edits: load_source copies an account only when the invoice has one, so an
    // invoice issued without an account is not given the company's present one.
    if (sale && mode != DraftMode::Edit) {
        d.bank_account = format_bank_account(company->bank_account);
        d.bdo = company->bdo;
        d.krs = company->krs;
    }
}

// Produces one row, or several for a mixed payment. Only an edit uses stored dates; a duplicate is
// a new document and its rows start from today.
void load_payments(Session &s, InvoiceDraft &d, const Invoice &src, DraftMode mode) {
    d.payments.clear();
    const QDate today = tarvalo::clock::today();
    if (mode == DraftMode::Correction) {
        // The zero is a placeholder: load_invoice_draft replaces the amount of a single row that
        // is not a percentage with the draft's gross total.
        d.payments.push_back({QStringLiteral("Przelew"), QStringLiteral("0.00"), false, today.addDays(7)});
        return;
    }
    const bool edit = mode == DraftMode::Edit;
    // Parts are queried only when the payment method contains "mieszana" in any letter case. A
    // mixed invoice with no stored parts falls through to the single row at the end.
    const std::vector<InvoicePaymentBreakdown> parts =
        src.payment_method.toLower().contains(QLatin1String("mieszana")) ? payment_breakdowns_of(s, src.id)
                                                                        : std::vector<InvoicePaymentBreakdown>{};
    if (!parts.empty()) {
        for (const auto &p : parts) {
            QDate date = today;
            if (edit) {
                // The date of an edited part is chosen in order: its own deadline, then for a
                // transfer or credit the invoice's deadline, then the issue date. A cash part
                // without a deadline thus gets the issue date.
                const bool transfer = p.payment_method == QLatin1String("Przelew") || p.payment_method == QLatin1String("Kredyt");
                if (p.payment_deadline.isValid()) date = p.payment_deadline.date();
                else if (transfer && src.payment_deadline.isValid()) date = src.payment_deadline.date();
                else date = src.date_issue.date();
            }
            d.payments.push_back({p.payment_method, format_money(p.amount.value_or(0.0)), false, date});
        }
        return;
    }
    // Only an edit keeps the stored deadline. The amount set below is recomputed from the lines at
    // the end of load_invoice_draft.
    const QDate date = edit && src.payment_deadline.isValid() ? src.payment_deadline.date() : today;
    d.payments.push_back({src.payment_method, format_money(src.total_gross.value_or(0.0)), false, date});
}

// Reads d.gross_prices to choose the price to show, so the caller must set that flag first.
void load_items(Session &s, InvoiceDraft &d, const Invoice &src, DraftMode mode) {
    d.items.clear();
    for (const InvoiceItem &it : items_of(s, src.id)) {
        DraftItem row;
        // A new correction's line starts as the corrected line; an edited correction keeps its own links.
        if (mode == DraftMode::Correction) row.corrected_line_id = it.id;
        else if (mode == DraftMode::Edit && src.type == InvoiceType::KOREKTA) row.corrected_line_id = it.corrected_item_id.value_or(0);
        row.name = it.product_name;
        row.sku = it.sku;
        row.pkwiu = it.pkwiu;
        row.unit = it.unit;
        // A missing quantity counts as 0. The price expression below tests q before dividing: a
        // line with gross value 123 and quantity 3 but no stored gross price gives 41, while
        // quantity 0 gives price 0.
        const double q = it.quantity.value_or(0.0);
        row.quantity = shortest_decimal(q, 1);
        // The shortest text that reads back as the stored price, so an untouched
        // line saves to the same values (3 × 33.333… stays 100.00).
        const double price = d.gross_prices ? (it.gross_price ? *it.gross_price : q != 0.0 ? it.gross_value / q : 0.0)
                                            : it.net_price;
        // Two is a minimum, not a rounding: 41 becomes "41.00" and 0.125 stays "0.125".
        row.price = shortest_decimal(price, 2);
        // The line keeps the rate it was issued with, whatever the table holds now.
        row.vat_rate = it.vat_rate.value_or(0.0);
        // Name and kind are copied along with the number because the number alone does not tell
        // apart rates that share a value, such as those counted as 0.
        row.vat_rate_name = it.vat_rate_name;
        row.vat_rate_kind = it.vat_rate_kind;
        row.gtu = it.gtu;
        row.lump_sum_rate = it.lump_sum_rate;
        row.description_key = it.description_key;
        row.description_value = it.description_value;
        d.items.push_back(row);
    }
}

// Copies the stored invoice into the draft. parent_for_dates is given only for a correction and
// supplies the delivery date or period; the other fields come from src.
void load_source(Session &s, InvoiceDraft &d, const Invoice &src, const Invoice *parent_for_dates, DraftMode mode) {
    const QDate today = tarvalo::clock::today();
    if (mode == DraftMode::Edit) {
        d.number = src.number;
        d.date_issue = src.date_issue.isValid() ? src.date_issue.date() : today;
        // A valid start date marks an invoice with a period, and then the sale date is not read
        // from the record. A period without an end is taken as a single day.
        if (src.date_period_start.isValid()) {
            d.use_period = true;
            d.period_start = src.date_period_start.date();
            d.period_end = src.date_period_end.isValid() ? src.date_period_end.date() : d.period_start;
        } else {
            d.date_sale = src.date_sale.isValid() ? src.date_sale.date() : d.date_issue;
        }
        d.receipt_date = src.receipt_date.isValid() ? src.receipt_date.date() : d.date_issue;
        d.correction_reason = src.correction_reason;
        if (src.tax_point_date.isValid() && mode != DraftMode::Correction) d.tax_point = src.tax_point_date.date();
        if (src.correction_effect) d.correction_type = int(*src.correction_effect);
        if (src.correction_effect_date.isValid()) d.correction_date = src.correction_effect_date.date();
    } else {
        // Duplicates and corrections are new documents, so they start from today and do not take
        // over the old number. For a correction the block below then restores the sale date or
        // period.
        d.date_issue = today;
        d.date_sale = today;
        d.receipt_date = today;
    }
    if (mode == DraftMode::Correction && parent_for_dates) {
        // A correction carries the delivery date (or period) of the invoice it corrects.
        const Invoice &p = *parent_for_dates;
        if (p.date_period_start.isValid()) {
            d.use_period = true;
            d.period_start = p.date_period_start.date();
            d.period_end = p.date_period_end.isValid() ? p.date_period_end.date() : d.period_start;
        } else if (p.date_sale.isValid()) {
            d.date_sale = p.date_sale.date();
        }
    }
    d.place_of_issue = src.place_of_issue.isNull() ? QString(QLatin1String("")) : src.place_of_issue;
    d.contractor_id = src.contractor_id;
    load_payments(s, d, src, mode);
    // An empty stored account leaves whatever apply_company_defaults put there.
    if (!src.bank_account_number.isEmpty()) d.bank_account = src.bank_account_number;
    // Must stay above load_items, which picks the gross or the net price by this flag.
    d.gross_prices = src.price_type == QLatin1String("GROSS");
    d.notes = src.notes;
    // Records without a currency are in PLN, and a missing rate counts as 1.
    d.currency = src.currency.isEmpty() ? QStringLiteral("PLN") : src.currency;
    d.currency_rate = format_money(src.currency_rate.value_or(1.0), 4);
    d.currency_date = src.currency_date.isValid() ? src.currency_date.date() : today;
    d.currency_table_number = src.currency_table_number;
    load_items(s, d, src, mode);

    d.exemption_basis_type = code_of(src.exemption_basis_type, exemption_bases());
    d.exemption_basis = src.exemption_basis;
    d.margin_procedure_type = code_of(src.margin_procedure_type, margin_procedures());
    // The flag follows the stored text, not the code found above, so it is set for text that
    // code_of does not recognise too.
    d.margin = !src.margin_procedure_type.isEmpty();
    d.split_payment = src.is_split_payment;
    d.cash_accounting = src.is_cash_accounting;
    d.reverse_charge = src.is_reverse_charge;
    d.exempt = src.is_exempt;
    load_new_vehicle(d, src);

    d.order_number = src.transaction_order_number;
    // Either a number or a date is enough to show the reference. The date falls back to today so
    // that the field holds a valid one; the contract below works the same way.
    d.has_order = !src.transaction_order_number.isEmpty() || src.transaction_order_date.isValid();
    d.order_date = src.transaction_order_date.isValid() ? src.transaction_order_date.date() : today;
    d.contract_number = src.transaction_contract_number;
    d.has_contract = !src.transaction_contract_number.isEmpty() || src.transaction_contract_date.isValid();
    d.contract_date = src.transaction_contract_date.isValid() ? src.transaction_contract_date.date() : today;
}

}  // namespace

// Writes the fewest digits that read back as the same double, without an exponent, then pads with
// zeros up to min_decimals. It never rounds: 2 with a minimum of 1 gives "2.0", 0.5 with 2 gives
// "0.50", and 33.25 with 0 stays "33.25".
QString shortest_decimal(double value, int min_decimals) {
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Negative zero would otherwise show its sign in a quantity or price.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    const int dot = s.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : int(s.size()) - dot - 1;
    if (decimals < min_decimals) {
        // A whole number has no point yet, so one is added before the zeros.
        if (dot < 0) s += QLatin1Char('.');
        s += QString(min_decimals - decimals, QLatin1Char('0'));
    }
    return s;
}

QString invoice_reference_text(const Invoice &invoice) {
    return QStringLiteral("Nr: %1 z dn. %2").arg(invoice.number, format_date_pl(invoice.date_issue));
}

LoadedDraft load_invoice_draft(Session &session, DraftMode mode, InvoiceCategory category, qint64 id) {
    LoadedDraft out;
    InvoiceDraft &d = out.draft;
    d.mode = mode;
    d.category = category;
    // A draft starts with one payment row due in seven days. For a new invoice it stays;
    // load_payments clears it when a source is loaded.
    d.payments.push_back({});
    d.payments.front().date = tarvalo::clock::today().addDays(7);
    d.order_date = d.contract_date = d.currency_date = tarvalo::clock::today();
    d.receipt_date = d.date_issue;
    const std::optional<CompanyConfig> company = session.first<CompanyConfig>();
    apply_company_defaults(d, company, mode);

    std::optional<Invoice> src;
    if (mode != DraftMode::New && id) src = session.get<Invoice>(id);
    // Covers a new invoice, an id of 0 and an id that is not found. An edit without its invoice
    // becomes a new draft; callers who want an error must check the id first, as draft_from_json
    // does.
    if (!src) {
        if (mode == DraftMode::Edit) d.mode = DraftMode::New;
        return out;
    }
    if (mode == DraftMode::Edit) {
        d.invoice_id = src->id;
        // The stored category wins over the one the caller passed.
        d.category = src->category.value_or(category);
        out.loaded_date_issue = src->date_issue;
        out.lock = edit_lock_of(session, *src);
    }
    if (mode == DraftMode::Correction) {
        // A correction must refer to the latest state of the invoice. If A was corrected by B and
        // B by C, choosing A loads C and tells the user so.
        Invoice last = last_in_chain(session, *src);
        if (last.id != src->id) {
            out.redirect_message = QStringLiteral("Wybrany dokument posiada już korekty.\n"
                                                  "System automatycznie przełączył się na ostatnią korektę w łańcuchu:\n") +
                                   invoice_reference_text(last);
            // Everything below, from the label to the copied lines, now describes the last
            // correction. The message is built before last is moved from.
            src = std::move(last);
        }
        out.corrected_label = invoice_reference_text(*src) +
                              (src->ksef_number.isEmpty() ? QStringLiteral(" | Brak numeru KSeF (Faktura lokalna)")
                                                          : QStringLiteral(" | KSeF: %1").arg(src->ksef_number));
    }
    // Set after the switch above, so a caller can notice a redirect by comparing source_id with
    // the id it asked for.
    if (mode != DraftMode::Edit) d.source_id = src->id;
    load_source(session, d, *src, mode == DraftMode::Correction ? &*src : nullptr, mode);
    // As the editor's totals do after loading: a single payment row holds the gross total.
    if (d.payments.size() == 1 && !d.payments.front().percent) {
        d.payments.front().amount = format_money(draft_gross_total(d));
    }
    return out;
}

// Gives the limit warning for sales; for purchases the banner comes back untouched and the revenue
// is not computed.
VatLimitBanner vat_limit_banner(Session &session, InvoiceCategory category, DraftMode mode) {
    VatLimitBanner b;
    if (category != InvoiceCategory::SALES) return b;
    const VatLimitStatus st = RevenueService(session).check_vat_limit_status();
    b.status = st.status;
    const double current = st.current.value_or(0.0);
    if (st.status == QLatin1String("BLOCKED")) {
        b.text = QStringLiteral("ALARM: Przekroczono limit zwolnienia VAT! (Sprzedaż: %1 zł / Limit: %2 zł)")
                     .arg(format_money(current), format_money(st.limit.value_or(0.0)));
        const std::optional<CompanyConfig> company = session.first<CompanyConfig>();
        // Being over the limit stops saving only for a company that is not a VAT payer, and only
        // for new or duplicated invoices. Existing ones can still be edited or corrected.
        b.blocks_save = company && !company->is_vat_payer && (mode == DraftMode::New || mode == DraftMode::Duplicate);
    } else if (st.status == QLatin1String("WARNING")) {
        b.text = QStringLiteral("UWAGA: Zbliżasz się do limitu VAT. (Sprzedaż: %1 zł)").arg(format_money(current));
    } else {
        // Every other status is reported as OK, with no text to show.
        b.status = QStringLiteral("OK");
    }
    return b;
}

}  // namespace tarvalo
