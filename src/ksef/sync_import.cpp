/*
 * Turns one downloaded document into database rows, working in the caller's session and leaving
 * the commit to it. The parsed document is first compared with the stored invoices: a match only
 * receives the KSeF data, and a sales invoice that disagrees throws ImportConflict. With no match
 * a new invoice is built: a correction looks for its parent, the other party is found or created
 * as a contractor, and the totals are worked out last. The invoice is inserted before its items,
 * because they carry its id.
 */
#include "ksef/sync_import.h"

#include "database/snapshots.h"
#include "ksef/client.h"
#include "ksef/iso_time.h"
#include "ksef/received_invoice.h"
#include "logic/invoice_amounts.h"
#include "logic/text_utils.h"

#include <cmath>

namespace tarvalo::ksef {

namespace {

// An invalid date gives an invalid QDateTime, so a date absent from the document stays absent in
// the invoice.
QDateTime midnight(const QDate &d) { return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime(); }

// The NIP of the stored invoice's other party: the one frozen in its snapshot,
// else its contractor's.
QString counterparty_nip(Session &s, const Invoice &inv) {
    const OptJson &snapshot = inv.category == InvoiceCategory::PURCHASE ? inv.seller_snapshot : inv.buyer_snapshot;
    QString nip = clean_nip(snapshot_text(snapshot, QStringLiteral("nip")));
    if (nip.isEmpty() && inv.contractor_id) {
        if (const auto c = s.get<Contractor>(*inv.contractor_id)) nip = clean_nip(c->nip);
    }
    return nip;
}

// A stored invoice of this category with this number and the same other
// party: for purchases the same supplier, since two suppliers may both issue "1/2026".
std::optional<Invoice> same_invoice_by_number(Session &s, const QString &number, InvoiceCategory category,
                                              const QString &party_nip, bool without_ksef_number) {
    // The query narrows by number and category only; the NIP may sit in a snapshot or in the
    // contractor's row, so each candidate is compared in code and the first match wins.
    QString where = QStringLiteral("number = ? AND category = ?");
    // "No KSeF number" may be stored as NULL or as an empty text; both count.
    if (without_ksef_number) where += QStringLiteral(" AND (ksef_number IS NULL OR ksef_number = '')");
    for (const Invoice &candidate : s.select<Invoice>(where, {number, enum_name(category)})) {
        if (counterparty_nip(s, candidate) == party_nip) return candidate;
    }
    return std::nullopt;
}

// The basic contractor snapshot plus the two VAT flags, ready to be frozen in the invoice as its
// seller or buyer.
JsonObject counterparty_snapshot(const Contractor &c) {
    JsonObject o = contractor_snapshot_basic(c);
    o.set(QStringLiteral("is_vat_payer"), c.is_vat_payer);
    o.set(QStringLiteral("is_vat_ue"), c.is_vat_ue);
    return o;
}

Contractor find_or_create_contractor(Session &s, const ReceivedParty &party) {
    // A contractor already stored is returned unchanged: the name and address in the document do
    // not overwrite it. The snapshot made from it therefore shows the stored data too.
    if (auto existing = s.first<Contractor>(QStringLiteral("nip = ?"), {party.nip})) return *existing;
    Contractor c;
    c.nip = party.nip;
    // A party without a name gets one made from its NIP.
    c.name = party.name.isEmpty() ? QStringLiteral("Podmiot %1").arg(party.nip) : party.name;
    c.address = party.address;
    c.city = party.city;
    c.postal_code = party.postal_code;
    // An empty code leaves the default that Contractor starts with.
    if (!party.country_code.isEmpty()) c.country_code = party.country_code;
    c.is_person = party.is_person;
    s.insert(c);
    return c;
}

InvoiceItem item_of(const ReceivedLine &line) {
    InvoiceItem item;
    item.product_name = line.name;
    item.quantity = line.quantity;
    item.unit = line.unit;
    item.net_price = line.net_price;
    item.vat_rate = line.vat_rate;
    item.vat_rate_name = line.vat_rate_name;
    // P_12 names the kind of a rate at 0 % ("0 KR", "0 WDT", "zw", "np II", ...).
    item.vat_rate_kind = rate_kind_code(legacy_rate_kind(line.vat_rate_name, line.vat_rate));
    // The net value is computed from quantity and price, while the gross below is the one given in
    // the document's line.
    AmountLine value;
    value.quantity = line.quantity;
    value.price = line.net_price;
    item.net_value = compute_invoice_amounts({value}, Pricing::Net).net.to_double();
    item.gross_value = Money::from_double(line.gross_value).to_double();
    item.description_key = line.description_key;
    item.description_value = line.description_value;
    return item;
}

// A stored correction holds the invoice as it is after the correction; the
// document holds only the differences. With the parent known, its amounts and
// lines come first and the differences on top; without, the differences alone.
void apply_amounts(Session &s, Invoice &inv, std::vector<InvoiceItem> &items, const ReceivedInvoice &doc,
                   const std::optional<Invoice> &parent) {
    // A missing gross counts as 0. For a correction without a known parent these totals are the
    // differences and stay so.
    inv.total_net = Money::from_double(doc.net).to_double();
    inv.total_gross = Money::from_double(doc.gross.value_or(0.0)).to_double();
    if (parent) {
        // A parent of 1000.00 net and a correction of -200.00 give 800.00. If a second correction
        // of -50.00 names the first as its parent, it starts from 800.00 and gives 750.00, so a
        // chain adds up without going back to the first invoice.
        inv.total_net = (Money::from_stored(parent->total_net) + Money::from_double(doc.net)).to_double();
        inv.total_gross = (Money::from_stored(parent->total_gross) + Money::from_double(doc.gross.value_or(0.0))).to_double();
        // The parent's lines are copied in their stored order. Each copy drops the parent's row
        // id, and import_invoice gives it the new invoice's id and a new index; the parent's own
        // rows are not touched.
        for (InvoiceItem item : s.select<InvoiceItem>(QStringLiteral("invoice_id = ?"), {parent->id},
                                                      QStringLiteral("\"index\", id"))) {
            item.id = 0;
            items.push_back(item);
        }
    }
    for (const ReceivedLine &line : doc.lines) items.push_back(item_of(line));
}

// Equal to within half a grosz: 123.004 matches 123.00, while 123.01 does not. A kept amount that
// is NULL counts as 0.
bool same_amount(const OptReal &kept, double doc) { return std::abs(kept.value_or(0.0) - doc) < 0.005; }

// Gives the KSeF number to a stored sales invoice, or throws ImportConflict. Both checks come
// before the first assignment, so a conflict leaves `kept` as it was.
ImportOutcome link_sales_invoice(Session &s, Invoice &kept, const ReceivedInvoice &doc, const QByteArray &document,
                                 const QString &ksef_number, const QString &environment,
                                 const std::optional<CompanyConfig> &config) {
    // The same KSeF number again is no conflict, so linking a document twice is harmless to the
    // number.
    if (!kept.ksef_number.isEmpty() && kept.ksef_number != ksef_number) {
        throw ImportConflict(QStringLiteral("Faktura sprzedaży %1 jest już zapisana z innym numerem KSeF (%2).")
                                 .arg(doc.number, kept.ksef_number));
    }
    // With no company NIP configured there is nothing to compare, and the seller check passes.
    const QString our_nip = config ? clean_nip(config->nip) : QString();
    const bool same_seller = our_nip.isEmpty() || clean_nip(doc.seller.nip) == our_nip;
    // Either the bytes or the amounts are enough. A stored correction may hold the totals after
    // the correction while the document holds only differences, so its amounts can differ although
    // the bytes are the same.
    const bool same_bytes = !kept.ksef_xml.isEmpty() && kept.ksef_xml.toUtf8() == document;
    const bool same_amounts = same_amount(kept.total_gross, doc.gross.value_or(0.0)) && same_amount(kept.total_net, doc.net);
    if (!same_seller || !(same_bytes || same_amounts)) {
        throw ImportConflict(QStringLiteral("Faktura sprzedaży %1 zapisana w programie różni się od dokumentu w KSeF "
                                            "(%2). Sprawdź obie i zdecyduj, która jest właściwa.")
                                 .arg(doc.number, !same_seller ? QStringLiteral("inny sprzedawca") : QStringLiteral("inne kwoty")));
    }
    kept.ksef_number = ksef_number;
    kept.is_sent_to_ksef = true;
    kept.environment = environment;
    // XML already kept is not replaced, even when only the amounts matched.
    if (kept.ksef_xml.isEmpty()) kept.ksef_xml = QString::fromUtf8(document);
    s.update(kept);
    return ImportOutcome::Linked;
}

}  // namespace

ImportOutcome import_invoice(Session &s, const QByteArray &document, const QString &ksef_number,
                             const QJsonObject &metadata, InvoiceCategory category,
                             const std::optional<CompanyConfig> &config) {
    // Reading comes first, so a document that cannot be read throws before the database is
    // touched.
    const ReceivedInvoice doc = read_received_invoice(document);
    const bool purchase = category == InvoiceCategory::PURCHASE;
    const ReceivedParty &party = purchase ? doc.seller : doc.buyer;
    const QString environment = ksef_environment_of(config);

    // A sales number is the company's own and unique among its sales: the
    // invoice kept under it is this document (same seller, number, and the
    // same bytes or amounts) or a clash for the user to resolve.
    if (!purchase && !doc.number.isEmpty()) {
        // A sale whose number is found ends here, linked or in conflict. One whose number is not
        // found cannot match in the search below either, so that search matters for purchases.
        if (auto kept = s.first<Invoice>(QStringLiteral("number = ? AND category = ?"), {doc.number, enum_name(category)})) {
            return link_sales_invoice(s, *kept, doc, document, ksef_number, environment, config);
        }
    }

    // The invoice may have been typed in before it was downloaded: the same
    // number from the same party, not yet in KSeF, gets this KSeF number.
    if (!doc.number.isEmpty()) {
        // Only the KSeF fields are filled in; the amounts, dates and lines the user typed stay as
        // they are.
        if (auto typed = same_invoice_by_number(s, doc.number, category, party.nip, true)) {
            typed->ksef_number = ksef_number;
            typed->is_sent_to_ksef = true;
            typed->environment = environment;
            if (typed->ksef_xml.isEmpty()) typed->ksef_xml = QString::fromUtf8(document);
            s.update(*typed);
            return ImportOutcome::Linked;
        }
    }

    Invoice inv;
    inv.category = category;
    // A document without a number still needs one to be listed under, so it is named after its
    // KSeF number.
    inv.number = doc.number.isEmpty() ? QStringLiteral("KSEF/") + ksef_number : doc.number;
    inv.place_of_issue = doc.place_of_issue;
    inv.date_issue = midnight(doc.date_issue);
    inv.date_sale = doc.date_sale.isValid() ? midnight(doc.date_sale) : inv.date_issue;
    inv.type = doc.type;
    inv.is_simplified = doc.is_simplified;
    inv.ksef_number = ksef_number;
    inv.environment = environment;
    inv.is_sent_to_ksef = true;
    inv.ksef_xml = QString::fromUtf8(document);
    if (!doc.currency.isEmpty()) inv.currency = doc.currency;
    if (doc.currency_rate) inv.currency_rate = *doc.currency_rate;
    // A period without an end is taken as a single day. A period from 1 to 31 March with no sale
    // date gives a sale date of 31 March, replacing the issue date set above.
    if (doc.period_start.isValid()) {
        inv.date_period_start = midnight(doc.period_start);
        inv.date_period_end = midnight(doc.period_end.isValid() ? doc.period_end : doc.period_start);
        if (!doc.date_sale.isValid()) inv.date_sale = inv.date_period_end;  // as the editor stores a period
    }
    if (purchase) {
        // A missing or unreadable acquisitionDate leaves the receipt date unset.
        const QDateTime received = parse_iso_datetime(metadata.value(QStringLiteral("acquisitionDate")).toString());
        if (received.isValid()) inv.receipt_date = received.toLocalTime();
    }

    std::optional<Invoice> parent;
    if (doc.is_correction) {
        inv.related_ksef_number = doc.corrected_ksef_number;
        inv.related_invoice_number = doc.corrected_number;
        inv.correction_reason = doc.correction_reason;
        // The KSeF number names the parent exactly, so it is tried first; the invoice number with
        // the same party is the fallback. That search passes false, because the parent may well
        // have a KSeF number already. If neither finds it, the correction is stored without a
        // parent.
        if (!doc.corrected_ksef_number.isEmpty())
            parent = s.first<Invoice>(QStringLiteral("ksef_number = ?"), {doc.corrected_ksef_number});
        if (!parent && !doc.corrected_number.isEmpty())
            parent = same_invoice_by_number(s, doc.corrected_number, category, party.nip, false);
        if (parent) inv.parent_id = parent->id;
    }

    // Contractors are looked up by NIP, and an empty one would join unrelated parties in one row.
    // Without a NIP the contractor and both snapshots stay unset.
    if (!party.nip.isEmpty()) {
        const Contractor contractor = find_or_create_contractor(s, party);
        inv.contractor_id = contractor.id;
        const JsonObject theirs = counterparty_snapshot(contractor);
        const JsonObject ours = config ? company_snapshot_basic(*config) : JsonObject();
        inv.seller_snapshot = purchase ? theirs : ours;
        inv.buyer_snapshot = purchase ? ours : theirs;
    }

    inv.is_cash_accounting = doc.is_cash_accounting;
    inv.is_self_billing = doc.is_self_billing;
    inv.is_reverse_charge = doc.is_reverse_charge;
    inv.is_split_payment = doc.is_split_payment;
    inv.is_exempt = doc.is_exempt;
    inv.exemption_basis_type = doc.exemption_basis_type;
    inv.exemption_basis = doc.exemption_basis;
    inv.is_fp = doc.is_fp;
    inv.is_tp = doc.is_tp;
    inv.is_triangular = doc.is_triangular;
    inv.margin_procedure_type = doc.margin_procedure_type;
    inv.is_new_transport_intra = doc.is_new_transport_intra;
    if (doc.new_vehicle_line) inv.new_vehicle_line = *doc.new_vehicle_line;
    inv.new_vehicle_first_use = midnight(doc.new_vehicle_first_use);
    inv.new_vehicle_kind = doc.new_vehicle_kind;
    inv.new_vehicle_usage = doc.new_vehicle_usage;
    inv.new_vehicle_number = doc.new_vehicle_number;
    inv.new_vehicle_art_42_5 = doc.new_vehicle_art_42_5;
    inv.payment_deadline = midnight(doc.payment_deadline);
    inv.bank_account_number = doc.bank_account;
    inv.notes = doc.footer;

    std::vector<InvoiceItem> items;
    // Runs before the insert because it also sets the invoice's totals.
    apply_amounts(s, inv, items, doc, parent);
    s.insert(inv);
    // Numbering starts anew at 1 over the whole list: three lines of the parent and two of the
    // correction become 1 to 5.
    qint64 index = 1;
    for (InvoiceItem &item : items) {
        item.invoice_id = inv.id;
        item.index = index++;
        s.insert(item);
    }
    return ImportOutcome::Created;
}

}  // namespace tarvalo::ksef
