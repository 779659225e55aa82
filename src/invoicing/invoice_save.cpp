#include "invoicing/invoice_save.h"

#include "database/models.h"
#include "database/relations.h"
#include "invoicing/contractor_match.h"
#include "invoicing/draft_dates.h"
#include "invoicing/draft_limits.h"
#include "invoicing/invoice_locks.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_snapshots.h"
#include "invoicing/new_vehicle.h"
#include "invoicing/sale_document_check.h"
#include "invoicing/typed_number.h"
#include "logic/bank_account.h"
#include "logic/money.h"
#include "logic/numbering_service.h"
#include "logic/text_utils.h"
#include "settlements/payments.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcInvoiceSave, "invoice_save")

namespace tarvalo {

namespace {

QDateTime at_midnight(const QDate &d) { return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime(); }

// A date of the draft as stored: the stored moment when the day did not change.
QDateTime keep_or_midnight(const QDate &d, const QDateTime &stored) {
    // Converting to midnight regardless would lose the time of day of the stored value. A stored
    // 14:30 stays 14:30 while the day is the same, and another day becomes 00:00.
    if (stored.isValid() && stored.date() == d) return stored;
    return at_midnight(d);
}

struct ItemValues {
    double quantity = 0.0;
    double price = 0.0;
};

// Both numbers of a row, or nullopt when one of them cannot be read.
std::optional<ItemValues> read_item(const DraftItem &item) {
    bool ok_q = false, ok_p = false;
    ItemValues v;
    v.quantity = parse_amount(item.quantity, &ok_q);
    v.price = parse_amount(item.price, &ok_p);
    // Infinity and NaN are treated as unreadable even if the parse succeeded, because one such
    // value would spoil every total it is added to.
    if (!ok_q || !ok_p || !std::isfinite(v.quantity) || !std::isfinite(v.price)) return std::nullopt;
    return v;
}

// The computation's line of a readable row; an unreadable one counts as nothing.
AmountLine amount_line_of(const DraftItem &item, RateKind kind) {
    AmountLine l;
    l.rate = item.vat_rate;
    l.kind = kind;
    if (const auto v = read_item(item)) {
        l.quantity = v->quantity;
        l.price = v->price;
    }
    return l;
}

// The kind of a row: the one kept from its stored line, else that of the rate of
// its name in `rates`, else the one its name always meant.
RateKind kind_of(const DraftItem &item, const std::vector<VatRate> &rates) {
    if (const auto kept = rate_kind_from_code(item.vat_rate_kind)) return *kept;
    for (const VatRate &r : rates) {
        if (r.name != item.vat_rate_name) continue;
        if (const auto k = rate_kind_from_code(r.kind)) return *k;
    }
    return legacy_rate_kind(item.vat_rate_name, item.vat_rate, item.pkwiu);
}

// Only builds the error, so the caller has to throw it. Rows are counted from 1 as the user sees
// them, and 0 means that no particular row is concerned.
InvoiceSaveError refusal(const QString &title, const QString &text, DraftField field, int row = 0) {
    InvoiceSaveError e(title, text, field, row);
    e.as_warning();
    return e;
}

// Refusals of the input itself; nothing is read from the database for them.
void check_input(const InvoiceDraft &d, double gross, const std::vector<PaymentRowValue> &rows) {
    check_draft_dates(d);
    if (d.category == InvoiceCategory::PURCHASE && d.number.trimmed().isEmpty()) {
        throw refusal(QStringLiteral("Brak Numeru"),
                      QStringLiteral("Dla faktur zakupu wymagane jest podanie numeru dokumentu (Oryginalny numer faktury)."),
                      DraftField::Number);
    }
    for (size_t i = 0; i < d.items.size(); ++i) {
        const DraftItem &item = d.items[i];
        if (sanitize_text(item.name).isEmpty()) {
            // A row without a name is not stored; with a value it would leave the
            // payments larger than the stored total.
            const Money value = draft_item_amounts({item}, d.gross_prices).gross;
            if (!value.is_zero()) {
                throw refusal(QStringLiteral("Błąd pozycji"),
                              QStringLiteral("Pozycja %1 nie ma nazwy, a ma wartość %2.\n"
                                             "Uzupełnij nazwę albo usuń wiersz.")
                                  .arg(i + 1)
                                  .arg(value.text()),
                              DraftField::Items, int(i + 1));
            }
            continue;
        }
        if (!read_item(item)) {
            throw refusal(QStringLiteral("Błąd pozycji"),
                          QStringLiteral("Nie można odczytać ilości lub ceny w pozycji %1 (\"%2\": ilość \"%3\", cena \"%4\").\n"
                                         "Faktura nie została zapisana.")
                              .arg(i + 1)
                              .arg(sanitize_text(item.name), item.quantity, item.price),
                          DraftField::Items, int(i + 1));
        }
    }
    // The account goes on the printed invoice and into FA(3): a mistyped one sends the buyer's money astray.
    if (const QString problem = bank_account_problem(d.bank_account); !problem.isEmpty())
        throw refusal(QStringLiteral("Błąd numeru konta"), problem, DraftField::BankAccount);
    double sum = 0.0;
    for (const PaymentRowValue &r : rows) sum += r.amount;
    if (std::abs(sum - gross) > 0.05) {
        throw refusal(QStringLiteral("Błąd kwoty"),
                      QStringLiteral("Suma płatności (%1) nie zgadza się z wartością brutto faktury (%2).\n"
                                     "Różnica: %3.\n\nProszę poprawić kwoty w zakładce Płatności.")
                          .arg(format_money(sum), format_money(gross), format_money(sum - gross)),
                      DraftField::Payments);
    }
}

// Kept apart from check_input because it needs the contractor record. A contractor that was not
// found is handled like one without a NIP, so for reverse charge this message comes before the one
// in store() about a missing contractor.
void check_reverse_charge(const InvoiceDraft &d, const std::optional<Contractor> &c) {
    if (!d.reverse_charge) return;
    if (!c || c->nip.trimmed().isEmpty()) {
        throw refusal(QStringLiteral("Błąd Odwrotnego Obciążenia"),
                      QStringLiteral("Dla faktur z odwrotnym obciążeniem wymagany jest NIP nabywcy (transakcja B2B).\n"
                                     "Wybierz kontrahenta z NIP lub uzupełnij dane."),
                      DraftField::Contractor);
    }
    for (size_t i = 0; i < d.items.size(); ++i) {
        const DraftItem &item = d.items[i];
        // Only rows whose rate name marks them as reverse charge must carry a zero rate. Other
        // rows of the same invoice may still have VAT.
        if (is_reverse_charge_rate_name(item.vat_rate_name) && item.vat_rate > 0) {
            throw refusal(QStringLiteral("Błąd Stawki VAT"),
                          QStringLiteral("Pozycja %1 jest oznaczona jako '%2', ale ma stawkę > 0%.\n"
                                         "Dla odwrotnego obciążenia stawka VAT musi wynosić 0.00.")
                              .arg(i + 1)
                              .arg(item.vat_rate_name.toLower()),
                          DraftField::Items, int(i + 1));
        }
    }
}

bool number_taken(Session &s, const QString &number, qint64 own_id) {
    return s.scalar(QStringLiteral("SELECT number FROM invoices WHERE category = 'SALES' AND number = ? AND id <> ? LIMIT 1"),
                    {sanitize_text(number), own_id})
        .isValid();
}

void check_number_free(Session &s, const Invoice &inv, const std::optional<Contractor> &contractor) {
    if (inv.category == InvoiceCategory::SALES) {
        if (number_taken(s, inv.number, inv.id)) {
            throw refusal(QStringLiteral("Błąd"),
                          QStringLiteral("Numer %1 ma już inna faktura sprzedaży. Wybierz inny numer.").arg(inv.number),
                          DraftField::Number);
        }
        return;
    }
    // A purchase is a duplicate only of the same supplier's document: by NIP,
    // or by the contractor when the supplier has none.
    if (!contractor) return;
    const QString nip = normalized_nip(contractor->nip);
    QSqlQuery q = s.query(QStringLiteral("SELECT i.contractor_id, c.nip, json_extract(i.seller_snapshot, '$.nip') "
                                         "FROM invoices i LEFT JOIN contractors c ON c.id = i.contractor_id "
                                         "WHERE i.category = 'PURCHASE' AND i.number = ? AND i.id <> ?"),
                          {inv.number, inv.id});
    while (q.next()) {
        const bool same = nip.isEmpty() ? q.value(0).toLongLong() == contractor->id
                                        : normalized_nip(q.value(1).toString()) == nip ||
                                              normalized_nip(q.value(2).toString()) == nip;
        if (same) {
            throw refusal(QStringLiteral("Duplikat faktury"),
                          QStringLiteral("Faktura zakupu nr %1 od dostawcy %2 jest już zapisana.")
                              .arg(inv.number, contractor->name),
                          DraftField::Number);
        }
    }
}

// `kept`: what the stored invoice received from elsewhere; `saved_at`: the
// moment of the save (the paid date of a box ticked without a paid row).
// `payments`: the payment rows the editor's rows make (paid at once, and what
// the ticked box adds), stored beside those booked elsewhere.
void set_payment_fields(Invoice &inv, const std::optional<Invoice> &stored, const InvoiceDraft &d,
                        const std::vector<PaymentRowValue> &rows, double gross, double kept, const QDateTime &saved_at,
                        std::vector<Payment> &payments) {
    inv.payment_method = rows.size() == 1 ? rows.front().method : kMixedPaymentLabel;
    inv.payment_deadline = {};
    for (const PaymentRowValue &r : rows) {
        if (r.method == QLatin1String("Przelew") || r.method == QLatin1String("Kredyt")) {
            inv.payment_deadline = at_midnight(r.date);
            break;
        }
    }
    if (!inv.payment_deadline.isValid() && !rows.empty()) inv.payment_deadline = at_midnight(rows.front().date);
    inv.bank_account_number = sanitize_text(d.bank_account);

    double immediate = 0.0;
    payments.clear();
    for (const PaymentRowValue &r : rows) {
        if (!is_immediate_payment_method(r.method)) continue;
        immediate += r.amount;
        if (r.amount == 0.0) continue;
        Payment p;
        p.payment_date = at_midnight(r.date);
        p.amount = r.amount;
        p.method = r.method;
        payments.push_back(p);
    }
    double paid = immediate + kept;
    if (d.paid_box && paid < gross) {
        // The box pays the rest at the moment the invoice was first marked paid.
        const QDateTime before = stored ? stored->paid_date : QDateTime();
        Payment p;
        p.payment_date = before.isValid() ? before : saved_at;
        p.amount = gross - paid;
        p.method = inv.payment_method;
        payments.push_back(p);
        paid = gross;
    }
    // As the rows give them once stored: their sum to the grosz and the latest day
    // (booked rows of a stored invoice are added by the refresh after its save).
    inv.paid_amount = round_money(paid);
    inv.is_paid = d.paid_box || (gross > 0 && paid > gross - 0.05);
    inv.paid_date = kept > 0 && stored ? stored->paid_date : QDateTime();
    for (const Payment &p : payments) {
        if (!inv.paid_date.isValid() || p.payment_date > inv.paid_date) inv.paid_date = p.payment_date;
    }
}

// Details are stored only while their option is on. Text that remains in the draft behind an
// option switched off is replaced by a null value, which also clears it from an edited invoice.
void set_annotations(Invoice &inv, const InvoiceDraft &d) {
    inv.is_split_payment = d.split_payment;
    inv.is_cash_accounting = d.cash_accounting;
    inv.is_reverse_charge = d.reverse_charge;
    inv.is_exempt = d.exempt;
    inv.exemption_basis_type = d.exempt ? d.exemption_basis_type.trimmed() : QString();
    inv.exemption_basis = d.exempt ? sanitize_text(d.exemption_basis) : QString();
    inv.margin_procedure_type = d.margin ? d.margin_procedure_type.trimmed() : QString();
    inv.transaction_order_number = d.has_order ? sanitize_text(d.order_number) : QString();
    inv.transaction_order_date = d.has_order ? at_midnight(d.order_date) : QDateTime();
    inv.transaction_contract_number = d.has_contract ? sanitize_text(d.contract_number) : QString();
    inv.transaction_contract_date = d.has_contract ? at_midnight(d.contract_date) : QDateTime();
    inv.notes = sanitize_text(d.notes, true);
}

// The effect as FA(3) codes it, and the older column in its own numbering.
void set_correction_effect(Invoice &inv, int effect, const QDate &date) {
    inv.correction_effect = effect;
    inv.correction_effect_date = effect == kEffectAtOtherDate ? at_midnight(date) : QDateTime();
    inv.correction_type = effect == kEffectAtCorrectedInvoice ? 2 : effect == kEffectAtCorrection ? 1 : effect;
}

// A new correction needs what it corrects (`parent`, read by the caller).
bool needs_parent(const std::optional<Invoice> &stored, const InvoiceDraft &d) {
    // The stored type is tested as well, because a correction already in the database has its
    // parent link and needs no lookup.
    return d.mode == DraftMode::Correction && !(stored && stored->type == InvoiceType::KOREKTA);
}

void set_type_and_parent(Invoice &inv, const std::optional<Invoice> &stored, const InvoiceDraft &d,
                         const std::optional<Invoice> &parent) {
    const bool stored_correction = stored && stored->type == InvoiceType::KOREKTA;
    if (d.mode != DraftMode::Correction && !stored_correction) {
        inv.type = d.lump_sum ? InvoiceType::RYCZALT : InvoiceType::VAT;
        return;
    }
    // A stored correction edited again keeps what makes it a correction unless
    // the draft says otherwise.
    const QString reason = sanitize_text(d.correction_reason);
    inv.type = InvoiceType::KOREKTA;
    if (!reason.isEmpty()) inv.correction_reason = reason;
    if (d.correction_type) set_correction_effect(inv, *d.correction_type, d.correction_date);
    if (stored_correction) return;
    if (!parent) {
        throw refusal(QStringLiteral("Błąd"), QStringLiteral("Faktura korygowana nie istnieje."), DraftField::None);
    }
    inv.parent_id = parent->id;
    set_correction_effect(inv, d.correction_type.value_or(kEffectAtCorrection), d.correction_date);
    inv.related_invoice_number = parent->number;
    inv.related_ksef_number = parent->ksef_number;
}

// `proposal`: the draft's own, else the one numbering gave a new sale without a typed number.
void set_number(Invoice &inv, bool is_new, const InvoiceDraft &d, const std::optional<NumberProposal> &proposal) {
    if (inv.category == InvoiceCategory::PURCHASE) {
        inv.number = sanitize_text(d.number);
        // An edited purchase keeps its first sequence year and month, even if its issue date moves
        // to another month.
        if (is_new) {
            inv.sequence_year = d.date_issue.year();
            inv.sequence_month = d.date_issue.month();
        }
        return;
    }
    // This comes before the test for an edit, so an edited sale takes a new number when the draft
    // carries a proposal, for instance after its issue date moved to another month.
    if (proposal) {
        inv.number = sanitize_text(proposal->number);
        inv.sequence_number = proposal->sequence_number;
        inv.sequence_year = proposal->sequence_year;
        inv.sequence_month = proposal->sequence_month ? OptInt(*proposal->sequence_month) : std::nullopt;
        return;
    }
    if (!is_new) return;  // an edited sale keeps its number
    // A typed number was not drawn from a numbering setting, so sequence_number is not set on this
    // path. Only the year and month come from the issue date.
    inv.number = sanitize_text(d.number);
    inv.sequence_year = d.date_issue.year();
    inv.sequence_month = d.date_issue.month();
}

void set_dates(Invoice &inv, const std::optional<Invoice> &stored, const InvoiceDraft &d) {
    inv.date_issue = keep_or_midnight(d.date_issue, stored ? stored->date_issue : QDateTime());
    inv.place_of_issue = sanitize_text(d.place_of_issue);
    if (d.use_period) {
        const QDate end = d.period_end.isValid() ? d.period_end : d.period_start;
        inv.date_period_start = keep_or_midnight(d.period_start, stored ? stored->date_period_start : QDateTime());
        inv.date_period_end = keep_or_midnight(end, stored ? stored->date_period_end : QDateTime());
        inv.date_sale = inv.date_period_end;
    } else {
        inv.date_sale = keep_or_midnight(d.date_sale, stored ? stored->date_sale : QDateTime());
        inv.date_period_start = {};
        inv.date_period_end = {};
    }
    // Only a tax point of its own is stored; the day of sale stands for itself.
    inv.tax_point_date = inv.category == InvoiceCategory::SALES && d.tax_point.isValid() &&
                                 (!inv.date_sale.isValid() || d.tax_point != inv.date_sale.date())
                             ? at_midnight(d.tax_point)
                             : QDateTime();
    inv.receipt_date = inv.category == InvoiceCategory::PURCHASE
                           ? keep_or_midnight(d.receipt_date.isValid() ? d.receipt_date : d.date_issue,
                                              stored ? stored->receipt_date : QDateTime())
                           : QDateTime();
    const QString code = d.currency.trimmed().toUpper();
    inv.currency = code.isEmpty() ? QStringLiteral("PLN") : code;
    bool ok = false;
    const double rate = parse_amount(d.currency_rate, &ok);
    const bool pln = inv.currency == QLatin1String("PLN");
    inv.currency_rate = pln || !ok || rate <= 0 ? 1.0 : rate;
    inv.currency_date = pln ? QDateTime() : at_midnight(d.currency_date);
    inv.currency_table_number = pln ? QString() : sanitize_text(d.currency_table_number);
}

QString gtu_code_of(const DraftItem &row) {
    const QString gtu = row.gtu.trimmed();
    // "Brak" is Polish for "none", so it is stored as null just like an empty field and never as a
    // code.
    return gtu.isEmpty() || gtu == QLatin1String("Brak") ? QString() : gtu;
}

// The item records of the named rows (with their 1-based row in the draft) and
// the totals they add up to; no invoice id yet. `rates`: the rate table the
// rows' kinds come from (none: the kinds their names mean).
struct ItemRecords {
    std::vector<std::pair<int, InvoiceItem>> rows;
    Money total_net;
    Money total_gross;
};

ItemRecords item_records(const InvoiceDraft &d, const std::vector<VatRate> &rates) {
    ItemRecords out;
    std::vector<size_t> named;
    std::vector<AmountLine> lines;
    for (size_t i = 0; i < d.items.size(); ++i) {
        if (sanitize_text(d.items[i].name).isEmpty()) continue;
        named.push_back(i);
        lines.push_back(amount_line_of(d.items[i], kind_of(d.items[i], rates)));
    }
    const InvoiceAmounts amounts = compute_invoice_amounts(lines, d.gross_prices ? Pricing::Gross : Pricing::Net);
    out.total_net = amounts.net;
    out.total_gross = amounts.gross;
    for (size_t n = 0; n < named.size(); ++n) {
        const DraftItem &row = d.items[named[n]];
        const LineAmounts &a = amounts.lines[n];
        const ItemValues v = *read_item(row);  // checked before anything was written
        InvoiceItem item;
        item.index = qint64(out.rows.size() + 1);  // the stored line's position, as the document numbers its lines
        item.product_name = sanitize_text(row.name);
        item.sku = sanitize_text(row.sku);
        item.pkwiu = sanitize_text(row.pkwiu);
        item.quantity = v.quantity;
        item.unit = sanitize_text(row.unit);
        // A gross-priced line keeps its gross price as typed; its net price is
        // only what older readers of the net price find.
        item.net_price = d.gross_prices ? (v.quantity != 0.0 ? a.net.to_double() / v.quantity : 0.0) : v.price;
        item.gross_price = d.gross_prices ? std::optional<double>(v.price) : std::nullopt;
        item.net_value = a.net.to_double();
        item.gross_value = a.gross.to_double();
        item.vat_rate = row.vat_rate;
        item.vat_rate_name = row.vat_rate_name;
        item.vat_rate_kind = rate_kind_code(lines[n].kind);
        item.lump_sum_rate = d.lump_sum ? row.lump_sum_rate : std::nullopt;
        item.description_key = sanitize_text(row.description_key);
        item.description_value = sanitize_text(row.description_value);
        item.gtu = gtu_code_of(row);
        if (row.corrected_line_id > 0) item.corrected_item_id = row.corrected_line_id;
        out.rows.emplace_back(int(named[n] + 1), std::move(item));
    }
    return out;
}

void store_items(Session &s, Invoice &inv, const InvoiceDraft &d) {
    ItemRecords records = item_records(d, s.select<VatRate>());
    for (auto &[row_number, item] : records.rows) {
        const DraftItem &row = d.items[size_t(row_number - 1)];
        try {
            if (d.save_new_products &&
                !s.scalar(QStringLiteral("SELECT 1 FROM products WHERE name = ? LIMIT 1"), {item.product_name}).isValid()) {
                const auto v = *read_item(row);
                const double rate = row.vat_rate;
                Product p;
                p.name = item.product_name;
                p.sku = item.sku;
                p.pkwiu = item.pkwiu;
                p.unit = item.unit;
                p.net_price = d.gross_prices ? v.price / (1.0 + rate) : v.price;
                p.gross_price = d.gross_prices ? v.price : v.price * (1.0 + rate);
                p.vat_rate = rate;
                p.vat_rate_name = row.vat_rate_name;
                p.is_gross_mode = d.gross_prices;
                p.gtu = item.gtu;
                s.insert(p);
            }
            item.invoice_id = inv.id;
            s.insert(item);
        } catch (const DatabaseError &e) {
            // One row left out would store an invoice other than the one typed.
            throw InvoiceSaveError(QStringLiteral("Błąd"),
                                   QStringLiteral("Nie udało się zapisać pozycji %1 (\"%2\"): %3\n"
                                                  "Faktura nie została zapisana.")
                                       .arg(row_number)
                                       .arg(item.product_name, e.message()),
                                   DraftField::Items, row_number);
        }
    }
    inv.total_net = records.total_net.to_double();
    inv.total_gross = records.total_gross.to_double();
}

// What a save reads from the database before it writes.
struct SaveSources {
    std::optional<Invoice> stored;  // Edit: the invoice as stored
    std::optional<Contractor> contractor;
    std::optional<CompanyConfig> company;
    std::optional<Invoice> parent;  // a new correction: the corrected invoice
    std::optional<NumberProposal> proposal;
    double kept_paid = 0.0;  // what the stored invoice received outside its payment rows
    QDateTime saved_at;
    std::vector<Payment> payments;  // filled by fill_invoice: the editor's payment rows
};

// Every field of the invoice record that the draft decides (totals come with the items).
void fill_invoice(Invoice &inv, const InvoiceDraft &d, SaveSources &src, const std::vector<PaymentRowValue> &rows,
                  double gross) {
    set_number(inv, !src.stored, d, src.proposal);
    set_type_and_parent(inv, src.stored, d, src.parent);
    set_dates(inv, src.stored, d);
    const bool sale = inv.category == InvoiceCategory::SALES;
    if (src.contractor) {
        inv.contractor_id = src.contractor->id;
        (sale ? inv.buyer_snapshot : inv.seller_snapshot) = editor_contractor_snapshot(*src.contractor);
    } else {
        inv.contractor_id = std::nullopt;
    }
    if (src.company) (sale ? inv.seller_snapshot : inv.buyer_snapshot) = editor_company_snapshot(*src.company);
    inv.price_type = d.gross_prices ? QStringLiteral("GROSS") : QStringLiteral("NET");
    set_payment_fields(inv, src.stored, d, rows, gross, src.kept_paid, src.saved_at, src.payments);
    set_annotations(inv, d);
    store_new_vehicle(inv, d);
}

// The parts of a mixed payment, one per payment row.
std::vector<InvoicePaymentBreakdown> payment_part_records(const Invoice &inv, const std::vector<PaymentRowValue> &rows) {
    std::vector<InvoicePaymentBreakdown> out;
    // Depends on the label chosen by set_payment_fields. A single payment is fully described by
    // the method and deadline in the header and gets no part.
    if (rows.empty() || inv.payment_method != kMixedPaymentLabel) return out;
    for (const PaymentRowValue &r : rows) {
        InvoicePaymentBreakdown b;
        b.invoice_id = inv.id;
        b.payment_method = r.method;
        b.amount = r.amount;
        // The row's date goes into the deadline field for immediate methods as well.
        b.payment_deadline = at_midnight(r.date);
        out.push_back(b);
    }
    return out;
}

void check_correction_reason(const InvoiceDraft &d) {
    if (d.mode == DraftMode::Correction && sanitize_text(d.correction_reason).isEmpty()) {
        throw refusal(QStringLiteral("Błąd"), QStringLiteral("Dla faktury korygującej wymagane jest podanie przyczyny korekty."),
                      DraftField::CorrectionReason);
    }
    if (d.correction_type == kEffectAtOtherDate && !d.correction_date.isValid()) {
        throw refusal(QStringLiteral("Błąd"),
                      QStringLiteral("Dla korekty o skutku w innej dacie (typ 3) wymagane jest podanie daty skutku korekty."),
                      DraftField::CorrectionDate);
    }
}

SavedInvoice store(Session &s, const InvoiceDraft &d, const std::vector<PaymentRowValue> &rows, double gross) {
    SaveSources src;
    if (d.contractor_id) src.contractor = s.get<Contractor>(*d.contractor_id);
    check_reverse_charge(d, src.contractor);
    if (d.mode == DraftMode::Edit && d.invoice_id) src.stored = s.get<Invoice>(d.invoice_id);
    if (src.stored) {
        const EditLock lock = edit_lock_of(s, *src.stored);
        if (lock.locked()) throw refusal(QStringLiteral("Błąd"), lock.banner(), DraftField::None);
    }
    const bool is_new = !src.stored;
    Invoice inv;
    if (src.stored) {
        inv = *src.stored;
    } else {
        inv.category = d.category;
    }
    if (d.contractor_id && !src.contractor) {
        throw refusal(QStringLiteral("Błąd"), QStringLiteral("Wybrany kontrahent nie istnieje. Wybierz kontrahenta ponownie."),
                      DraftField::Contractor);
    }
    if (needs_parent(src.stored, d)) src.parent = s.get<Invoice>(d.source_id);
    check_sale_document(d, {src.contractor, src.stored, src.parent});
    std::optional<TypedNumber> typed;
    if (is_new && inv.category == InvoiceCategory::SALES && !d.proposal && !d.number.trimmed().isEmpty())
        typed = check_typed_number(s, d);
    src.proposal = d.proposal;
    // A number the editor proposed earlier may have gone to another window's
    // save meanwhile: a new sale then takes the next free one, under the lock.
    if (src.proposal && is_new && inv.category == InvoiceCategory::SALES && number_taken(s, src.proposal->number, 0)) {
        src.proposal.reset();
    }
    if (!src.proposal && is_new && inv.category == InvoiceCategory::SALES && d.number.trimmed().isEmpty()) {
        src.proposal = propose_number_uncommitted(s, d).proposal;
    }
    src.company = s.first<CompanyConfig>();
    if (src.stored) src.kept_paid = payments_kept_by_edit(s, src.stored->id);
    src.saved_at = now_local();

    fill_invoice(inv, d, src, rows, gross);
    if (typed) {
        inv.sequence_number = typed->sequence_number;
        inv.number_outside_sequence = typed->outside_sequence;
    }
    check_number_free(s, inv, src.contractor);
    if (!is_new && inv.ksef_number.isEmpty()) inv.ksef_xml = QString();

    s.save(inv);
    s.exec(QStringLiteral("DELETE FROM invoice_payment_breakdowns WHERE invoice_id = ?"), {inv.id});
    for (InvoicePaymentBreakdown &b : payment_part_records(inv, rows)) s.insert(b);
    s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {inv.id});
    store_items(s, inv, d);
    s.update(inv);
    // After the record: its paid amount and date are the sums of all its rows.
    replace_editor_payments(s, inv.id, std::move(src.payments));
    return {inv.id, inv.number};
}

}  // namespace

// set_payment_fields compares with "Przelew" and "Kredyt" literally, and
// is_immediate_payment_method looks for words inside a name. Changing a spelling here affects the
// deadline and the paid amount.
const QStringList &payment_method_names() {
    static const QStringList names{QStringLiteral("Przelew"), QStringLiteral("Gotówka"), QStringLiteral("Karta"),
                                   QStringLiteral("Kredyt"),  QStringLiteral("Kompensata"), QStringLiteral("BLIK"),
                                   QStringLiteral("Inne")};
    return names;
}

// Matches part of the name without regard to case, so "Karta płatnicza" is immediate through
// "karta". Przelew, Kredyt and Inne contain none of the words and count as paid later.
bool is_immediate_payment_method(const QString &method) {
    static const char *const kImmediate[] = {"gotówka", "gotowka", "karta", "bon", "kompensata", "mobilna", "blik"};
    const QString m = method.toLower();
    for (const char *word : kImmediate) {
        if (m.contains(QString::fromUtf8(word))) return true;
    }
    return false;
}

InvoiceAmounts draft_item_amounts(const std::vector<DraftItem> &items, bool gross_prices) {
    std::vector<AmountLine> lines;
    lines.reserve(items.size());
    for (const DraftItem &item : items) lines.push_back(amount_line_of(item, kind_of(item, {})));
    return compute_invoice_amounts(lines, gross_prices ? Pricing::Gross : Pricing::Net);
}

double draft_gross_total(const InvoiceDraft &draft) {
    return draft_item_amounts(draft.items, draft.gross_prices).gross.to_double();
}

std::vector<PaymentRowValue> read_payment_rows(const InvoiceDraft &draft, double gross) {
    std::vector<PaymentRowValue> out;
    for (const DraftPayment &p : draft.payments) {
        QString text = p.amount;
        text.remove(QLatin1Char('%'));
        bool ok = false;
        double amount = parse_amount(text, &ok);
        if (!ok) continue;
        if (p.percent && gross > 0) amount = gross * amount / 100.0;
        // Stored as whole grosze, like every amount (a "%" share of 100.01 is 50.01, not 50.005).
        amount = Money::from_double(amount).to_double();
        out.push_back({p.method, amount, p.date.isValid() ? p.date : draft.date_issue});
    }
    return out;
}

SavedInvoice save_invoice(Session &session, const InvoiceDraft &draft) {
    const double gross = draft_gross_total(draft);
    const std::vector<PaymentRowValue> rows = read_payment_rows(draft, gross);
    // Only a transaction of its own may be begun again after a clash.
    const bool own_transaction = !session.in_transaction();
    try {
        check_draft_limits(draft);
        check_input(draft, gross, rows);
        check_new_vehicle(draft);
        check_correction_reason(draft);
        for (int attempt = 1;; ++attempt) {
            try {
                // The number is read, checked and stored under one write lock
                // (BEGIN IMMEDIATE): two saves at once take two numbers.
                session.begin_write();
                SavedInvoice saved = store(session, draft, rows, gross);
                session.commit();
                return saved;
            } catch (const DatabaseError &e) {
                // A writer that took a number outside this lock (an older
                // program, an import): numbered again from the start.
                if (!own_transaction || attempt >= 3 || e.fault() != DatabaseError::Fault::Duplicate) throw;
                session.rollback();
            }
        }
    } catch (const InvoiceSaveError &) {
        session.rollback();
        throw;
    } catch (const NumberingException &e) {
        session.rollback();
        throw InvoiceSaveError(QStringLiteral("Błąd"), e.message(), DraftField::DateIssue);
    } catch (const DatabaseError &e) {
        session.rollback();
        throw InvoiceSaveError(QStringLiteral("Błąd"), e.message());
    } catch (const std::exception &e) {
        session.rollback();
        throw InvoiceSaveError(QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

InvoiceRecords new_invoice_records(const InvoiceDraft &draft, const NewInvoiceSources &sources) {
    const double gross = draft_gross_total(draft);
    const std::vector<PaymentRowValue> rows = read_payment_rows(draft, gross);
    check_draft_limits(draft);
    check_input(draft, gross, rows);
    check_new_vehicle(draft);
    check_correction_reason(draft);
    check_reverse_charge(draft, sources.contractor);
    check_sale_document(draft, {sources.contractor, std::nullopt, sources.parent});
    if (draft.category == InvoiceCategory::SALES && !draft.proposal && draft.number.trimmed().isEmpty()) {
        throw refusal(QStringLiteral("Błąd"), QStringLiteral("Faktura sprzedaży nie ma numeru."), DraftField::Number);
    }
    SaveSources src;
    src.contractor = sources.contractor;
    src.company = sources.company;
    if (needs_parent(std::nullopt, draft)) src.parent = sources.parent;
    src.proposal = draft.proposal;
    src.saved_at = sources.saved_at.isValid() ? sources.saved_at : now_local();

    InvoiceRecords out;
    out.invoice.category = draft.category;
    fill_invoice(out.invoice, draft, src, rows, gross);
    out.payment_parts = payment_part_records(out.invoice, rows);
    out.payments = std::move(src.payments);
    for (Payment &p : out.payments) p.from_editor = true;
    ItemRecords items = item_records(draft, sources.rates);
    for (auto &row : items.rows) out.items.push_back(std::move(row.second));
    out.invoice.total_net = items.total_net.to_double();
    out.invoice.total_gross = items.total_gross.to_double();
    return out;
}

}  // namespace tarvalo
