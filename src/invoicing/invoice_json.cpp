/*
 * Turns JSON into an invoice draft and stored invoices back into JSON. draft_from_json loads a
 * base draft for the requested mode through load_invoice_draft, then lays the document's members
 * over it with the take_ helpers, so a member left out keeps its loaded value. Several later steps
 * use fields set by earlier ones, so the order of the reads matters: dates come before numbering
 * and payments, prices and items before the gross total. Input that cannot be used raises
 * InvoiceJsonError. The way out goes through record_json, which walks a table's column list, or
 * through listed_invoice_json for rows of display texts.
 */
#include "invoicing/invoice_json.h"

#include "database/models.h"
#include "settlements/payments.h"
#include "database/relations.h"
#include "invoicing/invoice_load.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"
#include "invoicing/rate_table.h"
#include "logic/money.h"

namespace tarvalo {

namespace {

// A text member: strings as given, numbers in their shortest form.
void take_text(const QJsonObject &o, const char *key, QString &field) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent member leaves the field as loaded, while an explicit null below clears it. A
    // caller can therefore erase a text with null, which take_flag and take_date do not allow.
    if (v.isUndefined()) return;
    if (v.isString()) field = v.toString();
    else if (v.isDouble()) field = shortest_decimal(v.toDouble(), 0);
    else if (v.isNull()) field = QString();
    else throw InvoiceJsonError(QStringLiteral("Pole \"%1\" musi być tekstem.").arg(QLatin1String(key)));
}

// Null counts as absent here, since a flag has no empty state. Numbers and strings such as 1 or
// "true" are refused and not converted.
void take_flag(const QJsonObject &o, const char *key, bool &field) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isBool()) throw InvoiceJsonError(QStringLiteral("Pole \"%1\" musi być wartością true/false.").arg(QLatin1String(key)));
    field = v.toBool();
}

// Only the first ten characters are read, so a timestamp is accepted and cut to its date part. The
// key is used only for the error message.
QDate parse_date(const QJsonValue &v, const QString &key) {
    const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
    // A value that is not a string reads as empty text above and so gives an invalid date; both
    // cases end in the same error.
    if (!v.isString() || !d.isValid()) {
        throw InvoiceJsonError(QStringLiteral("Pole \"%1\" musi być datą RRRR-MM-DD.").arg(key));
    }
    return d;
}

// Null keeps the present date, so a fallback put in the field beforehand survives.
// payment_from_json relies on this.
void take_date(const QJsonObject &o, const char *key, QDate &field) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    field = parse_date(v, QLatin1String(key));
}

// Gives nullopt for absent or null, so callers can tell "not given" from 0. Numeric text goes
// through parse_amount.
std::optional<double> number_of(const QJsonValue &v, const QString &key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    // For a boolean, array or object parse_amount is not called and ok stays false, so the value
    // is refused below instead of passing as 0.
    const double d = v.isString() ? parse_amount(v.toString(), &ok) : 0.0;
    if (!ok) throw InvoiceJsonError(QStringLiteral("Pole \"%1\" musi być liczbą.").arg(key));
    return d;
}

// A missing mode arrives as empty text and means a new invoice. The match is case-sensitive,
// unlike that of category_of.
DraftMode mode_of(const QString &text) {
    if (text.isEmpty() || text == QLatin1String("new")) return DraftMode::New;
    if (text == QLatin1String("edit")) return DraftMode::Edit;
    if (text == QLatin1String("duplicate")) return DraftMode::Duplicate;
    if (text == QLatin1String("correction")) return DraftMode::Correction;
    throw InvoiceJsonError(QStringLiteral("Pole \"mode\" musi być: new, edit, duplicate albo correction."));
}

// Missing text means a sale. In edit mode the category stored with the invoice replaces this one
// during loading, so it matters for the other modes.
InvoiceCategory category_of(const QString &text) {
    if (text.isEmpty() || text.compare(QLatin1String("sales"), Qt::CaseInsensitive) == 0) return InvoiceCategory::SALES;
    if (text.compare(QLatin1String("purchase"), Qt::CaseInsensitive) == 0) return InvoiceCategory::PURCHASE;
    throw InvoiceJsonError(QStringLiteral("Pole \"category\" musi być: sales albo purchase."));
}

// Builds one line from a fresh DraftItem, so members left out take that type's defaults and not
// the values of a loaded line. The row number is 1-based and serves the error text.
DraftItem item_from_json(const QJsonObject &o, const std::vector<VatRate> &rates, int row) {
    DraftItem it;
    take_text(o, "name", it.name);
    take_text(o, "sku", it.sku);
    take_text(o, "pkwiu", it.pkwiu);
    take_text(o, "unit", it.unit);
    take_text(o, "quantity", it.quantity);
    take_text(o, "price", it.price);
    take_text(o, "gtu", it.gtu);
    take_text(o, "description_key", it.description_key);
    take_text(o, "description_value", it.description_value);
    it.lump_sum_rate = number_of(o.value(QLatin1String("lump_sum_rate")), QStringLiteral("lump_sum_rate"));
    // Rate and name can each be missing. With both, they are taken as given and not compared with
    // the table; with one, the other is looked up; with neither, the defaults of DraftItem stay.
    const std::optional<double> rate = number_of(o.value(QLatin1String("vat_rate")), QStringLiteral("vat_rate"));
    QString name;
    take_text(o, "vat_rate_name", name);
    if (!name.isEmpty()) {
        it.vat_rate_name = name;
        if (rate) {
            it.vat_rate = *rate;
        } else if (const auto r = rate_named(rates, name)) {
            // A table entry may have a name but no numeric rate; such a line is counted with 0.
            it.vat_rate = r->rate.value_or(0.0);
        } else {
            throw InvoiceJsonError(QStringLiteral("Pozycja %1: nieznana stawka VAT \"%2\".").arg(row).arg(name));
        }
    } else if (rate) {
        it.vat_rate = *rate;
        // A fraction missing from the table still gets a name made from its percentage: 0.08
        // becomes "8%".
        const auto r = rate_valued(rates, *rate);
        it.vat_rate_name = r ? r->name : QStringLiteral("%1%").arg(shortest_decimal(*rate * 100.0, 0));
    }
    return it;
}

// The date starts as the fallback, and take_date replaces it only when the object gives one. The
// amount stays text, so a JSON number 100.5 becomes "100.5".
DraftPayment payment_from_json(const QJsonObject &o, const QDate &fallback) {
    DraftPayment p;
    take_text(o, "method", p.method);
    take_text(o, "amount", p.amount);
    take_flag(o, "percent", p.percent);
    p.date = fallback;
    take_date(o, "date", p.date);
    return p;
}

// {"number": ..., "date": ...} of an order or contract; null or absent: none.
void take_reference(const QJsonObject &o, const char *key, bool &has, QString &number, QDate &date) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return;
    // Anything but an object switches the reference off. The number and date already in the draft
    // are left as they are, so has decides whether they count.
    has = v.isObject();
    if (!has) return;
    const QJsonObject r = v.toObject();
    take_text(r, "number", number);
    take_date(r, "date", date);
}

// {"line", "first_use", "kind", "usage", "number", "art_42_5"} of a new means
// of transport supplied within the Community; null: none; absent: as loaded.
void take_new_vehicle(const QJsonObject &o, DraftNewVehicle &v) {
    const QJsonValue value = o.value(QLatin1String("new_vehicle"));
    if (value.isUndefined()) return;
    v.on = value.isObject();
    if (!v.on) return;
    const QJsonObject r = value.toObject();
    // The line number is cut to a whole number. If it is absent, the loaded line stays.
    if (const auto line = number_of(r.value(QLatin1String("line")), QStringLiteral("line"))) v.line = int(*line);
    take_date(r, "first_use", v.first_use);
    take_text(r, "kind", v.kind);
    // Trimming and upper-casing let " land " pass as LAND. The check below also covers a kind kept
    // from the loaded draft, so switching a vehicle on needs a valid kind from one of the two.
    v.kind = v.kind.trimmed().toUpper();
    if (v.kind != QLatin1String("LAND") && v.kind != QLatin1String("WATER") && v.kind != QLatin1String("AIR"))
        throw InvoiceJsonError(QStringLiteral("Pole \"kind\" musi być: LAND, WATER albo AIR."));
    take_text(r, "usage", v.usage);
    take_text(r, "number", v.number);
    take_flag(r, "art_42_5", v.art_42_5);
}

// Maps a database value to JSON by the column's declared kind, not by the type held in the
// QVariant.
QJsonValue column_json(ColKind kind, const QVariant &v) {
    // Must come before the switch: the conversions below would turn a null into 0, false or empty
    // text and lose the difference.
    if (v.isNull() || !v.isValid()) return QJsonValue::Null;
    switch (kind) {
    case ColKind::Boolean: return v.toLongLong() != 0;
    case ColKind::Key:
    case ColKind::Integer:
    case ColKind::ForeignKey: return v.toLongLong();
    case ColKind::Real: return v.toDouble();
    case ColKind::Json: {
        // Stored JSON becomes a nested object. Text that does not parse as an object is passed on
        // as a plain string, so the content is not lost.
        const std::optional<JsonObject> o = JsonObject::from_json(v.toString());
        if (!o) return v.toString();
        QJsonObject out;
        for (const auto &[key, value] : o->entries()) out.insert(key, value);
        return out;
    }
    // JSON has no binary type, so bytes travel as Base64 text.
    case ColKind::Binary: return QString::fromLatin1(v.toByteArray().toBase64());
    default: return v.toString();
    }
}

// Works for each type that has a Table description. A column added there shows up in the output
// without a change here.
template <class R> QJsonObject record_json(const R &record) {
    QJsonObject o;
    for (const auto &c : Table<R>::columns()) o.insert(c.info.name, column_json(c.info.kind, c.get(record)));
    return o;
}

}  // namespace

// Nothing is stored here; the result is a draft for the caller. Any bad member stops the reading
// with InvoiceJsonError, so a half-filled draft is never returned.
InvoiceDraft draft_from_json(Session &session, const QJsonObject &json) {
    const DraftMode mode = mode_of(json.value(QLatin1String("mode")).toString());
    const InvoiceCategory category = category_of(json.value(QLatin1String("category")).toString());
    qint64 id = 0;
    // Edit names its invoice by "invoice_id", duplicate and correction by "source_id". A missing
    // member gives 0, which the check below refuses.
    if (mode == DraftMode::Edit) id = json.value(QLatin1String("invoice_id")).toInteger();
    if (mode == DraftMode::Duplicate || mode == DraftMode::Correction) id = json.value(QLatin1String("source_id")).toInteger();
    if (mode != DraftMode::New && id <= 0) {
        throw InvoiceJsonError(QStringLiteral("Brak identyfikatora faktury (\"invoice_id\" albo \"source_id\")."));
    }
    // Checked before loading because load_invoice_draft does not fail on an unknown id: it returns
    // a draft with defaults only, and turns an edit into a new invoice.
    if (mode != DraftMode::New && !session.get<Invoice>(id)) {
        throw InvoiceJsonError(QStringLiteral("Nie znaleziono faktury o identyfikatorze %1.").arg(id));
    }
    LoadedDraft loaded = load_invoice_draft(session, mode, category, id);
    // The editor says it moved to the last correction and shows it; a file names what it corrects.
    if (mode == DraftMode::Correction && loaded.draft.source_id != id) {
        // The last correction is fetched only to put its number into the message; its id lets the
        // caller repeat the request with the right "source_id".
        const std::optional<Invoice> last = session.get<Invoice>(loaded.draft.source_id);
        throw InvoiceJsonError(QStringLiteral("Faktura o identyfikatorze %1 ma już korektę; ostatnia w łańcuchu to nr %2 "
                                              "(\"source_id\": %3). Koryguje się ostatnią korektę.")
                                   .arg(id)
                                   .arg(last ? last->number : QString(), QString::number(loaded.draft.source_id)));
    }
    InvoiceDraft d = std::move(loaded.draft);

    take_flag(json, "lump_sum", d.lump_sum);
    take_text(json, "number", d.number);
    take_flag(json, "confirm_number", d.number_confirmed);
    take_date(json, "date_issue", d.date_issue);
    take_text(json, "place_of_issue", d.place_of_issue);
    // An issue date given alone is also the sale and receipt date; a correction keeps
    // the sale date of the invoice it corrects.
    if (mode != DraftMode::Edit && json.contains(QLatin1String("date_issue"))) {
        if (mode != DraftMode::Correction) d.date_sale = d.date_issue;
        d.receipt_date = d.date_issue;
    }
    // Read after the copying above so that an explicit sale date wins over the one taken from the
    // issue date. The same holds for "receipt_date" further down.
    take_date(json, "date_sale", d.date_sale);
    const QJsonValue period = json.value(QLatin1String("period"));
    // Three cases: an object switches the period on, null switches it off, and an absent member,
    // which is neither, keeps what was loaded.
    if (period.isObject()) {
        d.use_period = true;
        take_date(period.toObject(), "start", d.period_start);
        take_date(period.toObject(), "end", d.period_end);
        // Tests the draft after merging, so a start date that came with the loaded invoice is
        // enough.
        if (!d.period_start.isValid()) throw InvoiceJsonError(QStringLiteral("Okres wymaga daty \"start\"."));
    } else if (period.isNull()) {
        d.use_period = false;
    }
    take_date(json, "receipt_date", d.receipt_date);
    take_date(json, "tax_point", d.tax_point);
    // Runs after the dates are read because the proposal is worked out from the draft. A failure
    // in numbering is passed on as InvoiceJsonError, so callers have one error type to handle.
    if (mode == DraftMode::Edit && d.category == InvoiceCategory::SALES && json.contains(QLatin1String("date_issue"))) {
        // As the editor does on a date change: same month keeps the number, another one gets a new number.
        try {
            d.proposal = propose_number_uncommitted(session, d).proposal;
        } catch (const NumberingException &e) {
            throw InvoiceJsonError(e.message());
        }
    }
    take_text(json, "currency", d.currency);
    take_text(json, "currency_rate", d.currency_rate);
    take_date(json, "currency_date", d.currency_date);
    take_text(json, "currency_table_number", d.currency_table_number);
    const QJsonValue contractor = json.value(QLatin1String("contractor_id"));
    // An absent contractor matches neither test and keeps the loaded one; null removes it.
    if (contractor.isDouble()) d.contractor_id = contractor.toInteger();
    else if (contractor.isNull()) d.contractor_id = std::nullopt;
    take_flag(json, "gross_prices", d.gross_prices);
    take_flag(json, "save_new_products", d.save_new_products);

    const QJsonValue items = json.value(QLatin1String("items"));
    // An array replaces all loaded lines, and an empty one leaves the draft without lines. Without
    // an array the loaded lines stay.
    if (items.isArray()) {
        const std::vector<VatRate> rates = vat_rates_seeded(session);
        // The old lines are set aside because a correction still needs their links while d.items
        // is rebuilt. The clear() gives the moved-from vector a known state.
        const std::vector<DraftItem> loaded_items = std::move(d.items);
        d.items.clear();
        int row = 0;
        for (const QJsonValue &v : items.toArray()) {
            ++row;
            if (!v.isObject()) throw InvoiceJsonError(QStringLiteral("Pozycja %1 musi być obiektem.").arg(row));
            d.items.push_back(item_from_json(v.toObject(), rates, row));
            // A correction's line states the corrected line named by "corrected_line" (its 1-based
            // line, 0 or null for a new line), else the one at the same place.
            if (mode != DraftMode::Correction) continue;
            const QJsonValue named = v.toObject().value(QLatin1String("corrected_line"));
            if (named.isUndefined()) {
                // With three loaded lines, row 2 takes the link of the second, while row 4 has no
                // counterpart and keeps the default of DraftItem.
                if (size_t(row) <= loaded_items.size()) d.items.back().corrected_line_id = loaded_items[size_t(row) - 1].corrected_line_id;
            } else if (!named.isNull() && named.toInteger() != 0) {
                const qint64 line = named.toInteger();
                // Valid numbers run from 1 to the count of loaded lines. The check guards the
                // index line - 1 below.
                if (line < 0 || size_t(line) > loaded_items.size())
                    throw InvoiceJsonError(QStringLiteral("Pozycja %1: faktura korygowana nie ma pozycji %2.").arg(row).arg(line));
                d.items.back().corrected_line_id = loaded_items[size_t(line) - 1].corrected_line_id;
            }
        }
    }
    const QJsonValue payments = json.value(QLatin1String("payments"));
    // Given rows replace the loaded ones, with the issue date as the fallback for rows without a
    // date. This must stay below the reading of "date_issue".
    if (payments.isArray()) {
        d.payments.clear();
        for (const QJsonValue &v : payments.toArray()) d.payments.push_back(payment_from_json(v.toObject(), d.date_issue));
    } else if (d.payments.size() == 1 && !d.payments.front().percent) {
        // The editor keeps a single payment row equal to the gross total.
        d.payments.front().amount = format_money(draft_gross_total(d));
    }
    take_flag(json, "paid", d.paid_box);
    // The box counts as set by the user exactly when it ends up ticked, also if the tick came with
    // the loaded draft.
    d.paid_box_by_user = d.paid_box;
    take_text(json, "bank_account", d.bank_account);

    take_flag(json, "split_payment", d.split_payment);
    take_flag(json, "cash_accounting", d.cash_accounting);
    take_flag(json, "reverse_charge", d.reverse_charge);
    take_flag(json, "exempt", d.exempt);
    take_text(json, "exemption_basis_type", d.exemption_basis_type);
    take_text(json, "exemption_basis", d.exemption_basis);
    // The contains() test keeps the loaded margin flag when the member is absent. When present,
    // the text decides: null or empty text switches the margin procedure off.
    if (json.contains(QLatin1String("margin_procedure_type"))) {
        take_text(json, "margin_procedure_type", d.margin_procedure_type);
        d.margin = !d.margin_procedure_type.isEmpty();
    }
    take_flag(json, "triangular", d.triangular);
    take_new_vehicle(json, d.new_vehicle);
    take_reference(json, "order", d.has_order, d.order_number, d.order_date);
    take_reference(json, "contract", d.has_contract, d.contract_number, d.contract_date);
    take_text(json, "notes", d.notes);
    take_text(json, "correction_reason", d.correction_reason);
    if (const auto t = number_of(json.value(QLatin1String("correction_type")), QStringLiteral("correction_type"))) {
        // Compared as a double before the conversion, so 1.5 is refused and not cut to 1.
        if (*t != 1 && *t != 2 && *t != 3) {
            throw InvoiceJsonError(QStringLiteral("Pole \"correction_type\" musi być 1, 2 albo 3 (kody TypKorekty FA(3))."));
        }
        d.correction_type = int(*t);
    }
    take_date(json, "correction_date", d.correction_date);
    return d;
}

// The lists are inserted after the invoice's own columns, each row written in full through
// record_json in the order its query returns.
QJsonObject invoice_to_json(Session &session, const Invoice &invoice) {
    QJsonObject o = record_json(invoice);
    QJsonArray items;
    for (const InvoiceItem &it : items_of(session, invoice.id)) items.append(record_json(it));
    QJsonArray parts;
    for (const InvoicePaymentBreakdown &b : payment_breakdowns_of(session, invoice.id)) parts.append(record_json(b));
    QJsonArray payments;
    for (const Payment &p : payments_of(session, invoice.id)) payments.append(record_json(p));
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("payment_breakdowns"), parts);
    o.insert(QStringLiteral("payments"), payments);
    return o;
}

// Unlike invoice_to_json, this gives formatted texts, with the amounts supplied by the caller. An
// invoice without a category is listed as a sale, a missing KSeF number as "-", and an invalid
// issue date as empty text.
QJsonObject listed_invoice_json(const Invoice &inv, const QString &counterparty, const ListedAmounts &amounts) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), inv.id);
    o.insert(QStringLiteral("category"), enum_name(inv.category.value_or(InvoiceCategory::SALES)));
    o.insert(QStringLiteral("type"), invoice_type_text(inv));
    o.insert(QStringLiteral("number"), inv.number);
    o.insert(QStringLiteral("ksef_number"), inv.ksef_number.isEmpty() ? QStringLiteral("-") : inv.ksef_number);
    o.insert(QStringLiteral("date"), inv.date_issue.isValid() ? inv.date_issue.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    o.insert(QStringLiteral("counterparty"), counterparty);
    o.insert(QStringLiteral("net"), format_money(amounts.net));
    o.insert(QStringLiteral("gross"), format_money(amounts.gross));
    o.insert(QStringLiteral("ksef_status"), ksef_status_text(inv));
    return o;
}

}  // namespace tarvalo
