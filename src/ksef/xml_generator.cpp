#include "ksef/xml_generator.h"
#include "logic/clock.h"

#include "database/relations.h"
#include "database/values.h"
#include "ksef/fa3_rules.h"
#include "logic/invoice_amounts.h"
#include "logic/money.h"
#include "logic/text_utils.h"
#include "logic/xml_stream.h"

#include <QRegularExpression>
#include <unordered_map>
#include <algorithm>
#include <unordered_map>

namespace tarvalo::ksef {

namespace {

QString cleaned(const QString &s) { return sanitize_text(s); }
QString cleaned_or(const QString &s, const QString &fallback) {
    const QString c = cleaned(s);
    return c.isEmpty() ? fallback : c;
}

// At most `max` UTF-16 units, never ending inside a surrogate pair.
QString fitted(const QString &s, int max) {
    if (s.size() <= max) return s;
    QString out = s.left(max);
    if (out.back().isHighSurrogate()) out.chop(1);
    return out;
}
// "2026-07-01": written by hand for the years of four digits (the locale's
// formatter is slow for the many dates of a batch), by Qt for any other.
QString date_text(const QDateTime &dt) {
    const QDate date = dt.date();
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (!date.isValid() || y < 1000 || y > 9999) return date.toString(QStringLiteral("yyyy-MM-dd"));
    const char text[] = {char('0' + y / 1000),     char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                         char('0' + y % 10),       '-',                      char('0' + m / 10),
                         char('0' + m % 10),       '-',                      char('0' + d / 10),
                         char('0' + d % 10)};
    return QString::fromLatin1(text, sizeof text);
}
MoneyText amount(double v) { return money_text(v, 2); }
MoneyText amount(Money v) { return money_text(v.to_double(), 2); }

// The document is written as it is made; every element is in the FA(3) namespace.
using El = XmlElement;

bool is_polish_nip(const QString &nip) {
    static const QRegularExpression re(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
    return re.match(nip).hasMatch();
}

// A NIP as the schema wants it: no "-" or blanks, and no "PL" in front of a
// Polish number (as written for intra-EU trade).
QString nip_text(const QString &raw) {
    const QString nip = cleaned(clean_nip(raw));
    if (nip.startsWith(QLatin1String("PL"), Qt::CaseInsensitive) && is_polish_nip(nip.mid(2))) return nip.mid(2);
    return nip;
}

QString eu_code(const QString &country) {
    static const QStringList eu{"AT", "BE", "BG", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "EL", "HR", "HU", "IE",
                                "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "XI"};
    const QString c = country == QLatin1String("GR") ? QStringLiteral("EL") : country;
    return eu.contains(c) ? c : QString();
}

// The street in AdresL1 and the postal code with the city in AdresL2, as the
// official samples have them; one line when either part is missing.
void write_address(El parent, const EntityData &p) {
    const QString street = cleaned(p.address);
    const QString town = cleaned(p.postal_code + QLatin1Char(' ') + p.city);
    El adres = parent.add("Adres");
    // Country codes are upper case in the schema's list.
    const QString country = cleaned(p.country_code).toUpper();
    adres.text("KodKraju", country.isEmpty() ? QStringLiteral("PL") : country);
    adres.text("AdresL1", street.isEmpty() ? town : street);
    if (!street.isEmpty()) adres.opt("AdresL2", town);
}

bool has_address(const EntityData &p) { return !cleaned(p.address + QLatin1Char(' ') + p.postal_code + QLatin1Char(' ') + p.city).isEmpty(); }

// E-mail and phone where stored; a value the schema cannot hold is left out.
void write_contact(El parent, const EntityData &p) {
    const QString email = cleaned(p.email);
    const QString phone = cleaned(p.phone);
    const bool email_ok = email.size() >= 3 && email.size() <= 255 && email.indexOf(QLatin1Char('@')) > 0 &&
                          !email.endsWith(QLatin1Char('@'));
    constexpr int kMaxPhone = 16;
    const bool phone_ok = !phone.isEmpty() && phone.size() <= kMaxPhone;
    if (!email_ok && !phone_ok) return;
    El k = parent.add("DaneKontaktowe");
    if (email_ok) k.text("Email", email);
    if (phone_ok) k.text("Telefon", phone);
}

void write_seller(El root, const EntityData &seller) {
    El p = root.add("Podmiot1");
    El id = p.add("DaneIdentyfikacyjne");
    id.text("NIP", nip_text(seller.nip));
    id.text("Nazwa", cleaned(seller.name));
    write_address(p, seller);
    write_contact(p, seller);
}

// The buyer's identifier. A Polish NIP goes into NIP. The schema admits no
// other value there, so a foreign buyer's tax number goes into KodUE/NrVatUE
// (EU) or KodKraju/NrID, and a buyer without any number is marked BrakID.
void write_buyer_identifier(El id, const EntityData &buyer) {
    const QString nip = nip_text(buyer.nip);
    const QString country = cleaned(buyer.country_code).toUpper();
    if (nip.isEmpty()) {
        id.text("BrakID", QStringLiteral("1"));
        return;
    }
    if (is_polish_nip(nip) || country.isEmpty() || country == QLatin1String("PL")) {
        id.text("NIP", nip);
        return;
    }
    const QString ue = eu_code(country);
    QString number = nip.toUpper();
    if (!ue.isEmpty()) {
        if (number.startsWith(ue) || number.startsWith(country)) number = number.mid(2);
        static const QRegularExpression vat_ue(QStringLiteral("^(\\d|[A-Z]|\\+|\\*){1,12}$"));
        if (vat_ue.match(number).hasMatch()) {
            id.text("KodUE", ue);
            id.text("NrVatUE", number);
            return;
        }
    }
    id.text("KodKraju", country);
    id.text("NrID", nip.left(50));
}

void write_buyer(El root, const EntityData &buyer) {
    El p = root.add("Podmiot2");
    El id = p.add("DaneIdentyfikacyjne");
    write_buyer_identifier(id, buyer);
    id.opt("Nazwa", cleaned(buyer.name));
    // The buyer's address is optional in the schema but may not be empty.
    if (has_address(buyer)) write_address(p, buyer);
    write_contact(p, buyer);
    p.text("JST", QStringLiteral("2"));
    p.text("GV", QStringLiteral("2"));
}

std::vector<const InvoiceItem *> items_in_line_order(const std::vector<InvoiceItem> &items) {
    std::vector<const InvoiceItem *> out;
    out.reserve(items.size());
    for (const auto &i : items) out.push_back(&i);
    std::stable_sort(out.begin(), out.end(), [](const InvoiceItem *a, const InvoiceItem *b) {
        return a->index.value_or(0) < b->index.value_or(0);
    });
    return out;
}

// Net and VAT per rate class (rate_sum_groups()), from the one computation of
// the invoice's amounts, and the gross total they add up to.
struct RateTotals {
    std::vector<Money> net = std::vector<Money>(rate_sum_groups().size());
    std::vector<Money> vat = std::vector<Money>(rate_sum_groups().size());
    std::vector<Money> vat_pln = std::vector<Money>(rate_sum_groups().size());
    std::vector<bool> used = std::vector<bool>(rate_sum_groups().size(), false);
    Money gross;
};

// A 0 % line of a margin invoice is sold in the margin procedure: its value
// includes the tax, it has no rate of its own and it counts toward P_13_11.
bool is_margin_kind(RateKind kind, double rate, bool margin) { return margin && rate == 0.0 && kind != RateKind::ZW; }

RateTotals rate_totals(const InvoiceAmounts &amounts, bool margin) {
    RateTotals t;
    for (const RateAmounts &r : amounts.rates) {
        const bool margin_sum = is_margin_kind(r.kind, r.rate, margin);
        const int g = margin_sum ? kMarginSumGroup : rate_sum_group(fa3_rate_code(r.kind, r.rate));
        if (g < 0) continue;
        t.net[g] += margin_sum ? r.gross : r.net;
        t.vat[g] += r.vat;
        t.vat_pln[g] += r.vat_pln;
        t.used[g] = true;
    }
    t.gross = amounts.gross;
    return t;
}

// after - before, per class; only the classes the correction changes are written.
RateTotals difference(const RateTotals &after, const RateTotals &before) {
    RateTotals d;
    for (size_t g = 0; g < d.net.size(); ++g) {
        d.net[g] = after.net[g] - before.net[g];
        d.vat[g] = after.vat[g] - before.vat[g];
        d.vat_pln[g] = after.vat_pln[g] - before.vat_pln[g];
        d.used[g] = (after.used[g] || before.used[g]) && (!d.net[g].is_zero() || !d.vat[g].is_zero());
    }
    d.gross = after.gross - before.gross;
    return d;
}

// Every class a line falls in is written, negative sums included: P_15 is the
// sum of its parts. In a foreign currency the VAT also in PLN.
void write_rate_sums(El fa, const RateTotals &t, bool foreign) {
    const auto &groups = rate_sum_groups();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!t.used[g]) continue;
        fa.ascii(groups[g].net, amount(t.net[g]).view());
        if (groups[g].vat) fa.ascii(groups[g].vat, amount(t.vat[g]).view());
        if (groups[g].vat_pln && foreign) fa.ascii(groups[g].vat_pln, amount(t.vat_pln[g]).view());
    }
}

// The element of an exemption basis by its stored type, which older records
// hold as the editor's display text.
const char *exemption_element(const QString &type) {
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("dyrektywa") || t.contains(QLatin1String("dyrektyw"))) return "P_19B";
    if (t == QLatin1String("inne") || t.startsWith(QLatin1String("inna"))) return "P_19C";
    return "P_19A";
}

// The procedure element of a margin invoice; a margin invoice without a
// stored procedure is one of used goods, the procedure the editor offers first.
const char *margin_element(const QString &type) {
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("turystyka") || t.contains(QLatin1String("podróż"))) return "P_PMarzy_2";
    if (t == QLatin1String("dziela") || t.contains(QLatin1String("dzieła"))) return "P_PMarzy_3_2";
    if (t == QLatin1String("antyki") || t.contains(QLatin1String("antyk"))) return "P_PMarzy_3_3";
    return "P_PMarzy_3_1";
}

// An intra-Community supply of a new means of transport names the vehicle, its
// line and what it has been used: mileage on land, hours on water or in the air.
void write_new_vehicle(El n, const Invoice &invoice) {
    if (!invoice.is_new_transport_intra) {
        n.text("P_22N", QStringLiteral("1"));
        return;
    }
    n.text("P_22", QStringLiteral("1"));
    n.text("P_42_5", invoice.new_vehicle_art_42_5 ? QStringLiteral("1") : QStringLiteral("2"));
    El v = n.add("NowySrodekTransportu");
    v.text("P_22A", invoice.new_vehicle_first_use.date().toString(Qt::ISODate));
    v.text("P_NrWierszaNST", QString::number(invoice.new_vehicle_line.value_or(1)));
    const QString kind = invoice.new_vehicle_kind.trimmed().toUpper();
    const char *usage = kind == QLatin1String("WATER") ? "P_22C" : kind == QLatin1String("AIR") ? "P_22D" : "P_22B";
    const char *number = kind == QLatin1String("WATER") ? "P_22C1" : kind == QLatin1String("AIR") ? "P_22D1" : "P_22B1";
    v.text(usage, fitted(cleaned(invoice.new_vehicle_usage), 256));
    const QString id = fitted(cleaned(invoice.new_vehicle_number), 256);
    v.opt(number, id);
}

void write_annotations(El fa, const Invoice &invoice, const CompanyConfig &company, bool margin) {
    El a = fa.add("Adnotacje");
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("2"); };
    a.text("P_16", flag(invoice.is_cash_accounting));
    a.text("P_17", flag(invoice.is_self_billing));
    a.text("P_18", flag(invoice.is_reverse_charge));
    a.text("P_18A", flag(invoice.is_split_payment));
    El z = a.add("Zwolnienie");
    if (invoice.is_exempt) {
        // The invoice's own basis first; the company's for invoices stored before it had one.
        const bool own = !cleaned(invoice.exemption_basis).isEmpty();
        const QString basis = own ? cleaned(invoice.exemption_basis) : cleaned(company.vat_exemption_basis);
        const QString type = own || !invoice.exemption_basis_type.trimmed().isEmpty()
                                 ? invoice.exemption_basis_type
                                 : company.vat_exemption_basis_type;
        z.text("P_19", QStringLiteral("1"));
        z.text(exemption_element(type), basis.isEmpty() ? QStringLiteral("Art. 43 ust. 1") : fitted(basis, 256));
    } else {
        z.text("P_19N", QStringLiteral("1"));
    }
    write_new_vehicle(a.add("NoweSrodkiTransportu"), invoice);
    a.text("P_23", flag(invoice.is_triangular));
    El m = a.add("PMarzy");
    if (margin) {
        m.text("P_PMarzy", QStringLiteral("1"));
        m.text(margin_element(invoice.margin_procedure_type), QStringLiteral("1"));
    } else {
        m.text("P_PMarzyN", QStringLiteral("1"));
    }
}

// TypKorekty of a stored correction effect, stored with the FA(3) codes
// (1: the corrected invoice's date, 2: the correction's, 3: another date).
// Empty when the stored value has no FA(3) counterpart.
QString fa3_correction_type(int stored) {
    return stored >= 1 && stored <= 3 ? QString::number(stored) : QString();
}

void write_correction(El fa, const Invoice &invoice, const QDateTime &parent_date_issue) {
    // The schema holds at most 256 characters here; the stored reason may be longer.
    constexpr int kMaxReason = 256;
    fa.opt("PrzyczynaKorekty", fitted(sanitize_text(invoice.correction_reason, true), kMaxReason));
    if (invoice.correction_effect && *invoice.correction_effect != 0) {
        const QString typ = fa3_correction_type(int(*invoice.correction_effect));
        if (!typ.isEmpty()) fa.text("TypKorekty", typ);
    }
    El d = fa.add("DaneFaKorygowanej");
    d.text("DataWystFaKorygowanej", date_text(parent_date_issue.isValid() ? parent_date_issue : invoice.date_issue));
    d.text("NrFaKorygowanej", cleaned_or(invoice.related_invoice_number, QStringLiteral("BRAK")));
    const QString ksef_number = cleaned(invoice.related_ksef_number);
    if (!ksef_number.isEmpty()) {
        d.text("NrKSeF", QStringLiteral("1"));
        d.text("NrKSeFFaKorygowanej", ksef_number);
    } else {
        d.text("NrKSeFN", QStringLiteral("1"));
    }
}

// The PLN rate of an invoice in another currency. A rate of 1 is the
// stored default, never a real rate of another currency: no rate then.
std::optional<double> pln_rate_of(const QString &currency, const std::optional<double> &rate) {
    if (currency == QLatin1String("PLN") || !rate || *rate <= 0.0 || *rate == 1.0) return std::nullopt;
    return rate;
}

// A rate as the schema's quantity type holds it: up to 6 decimals, at least
// the 4 of an NBP table.
QString rate_text_of(double rate) {
    QString t = format_money(rate, 6);
    while (t.endsWith(QLatin1Char('0')) && t.size() - t.indexOf(QLatin1Char('.')) > 5) t.chop(1);
    return t;
}

// One FaWiersz: the line, its number and whether it is the state before a correction.
struct Row {
    const InvoiceItem *item;
    int nr;
    bool before;
};

std::vector<Row> plain_rows(const std::vector<const InvoiceItem *> &lines) {
    std::vector<Row> rows;
    int nr = 0;
    for (const InvoiceItem *item : lines) rows.push_back({item, ++nr, false});
    return rows;
}

bool same_line(const InvoiceItem &a, const InvoiceItem &b) {
    return a.product_name == b.product_name && a.unit == b.unit && a.sku == b.sku && a.pkwiu == b.pkwiu &&
           a.gtu == b.gtu && a.quantity.value_or(0.0) == b.quantity.value_or(0.0) && a.net_price == b.net_price &&
           a.vat_rate.value_or(0.0) == b.vat_rate.value_or(0.0) && a.vat_rate_name == b.vat_rate_name;
}

// The lines a correction changes: the line before (StanPrzed) and after, both
// under the corrected line's number. A correction's line names the corrected
// line it states (corrected_item_id), so lines match by identity; a correction
// stored without any such link (by older programs) is matched by position. A
// line the correction adds has only its after row, numbered after the corrected
// invoice's lines; one it removes is after it the same line with quantity 0, kept
// in `removed`.
std::vector<Row> correction_rows(const std::vector<const InvoiceItem *> &after,
                                 const std::vector<const InvoiceItem *> &before, std::vector<InvoiceItem> &removed) {
    std::vector<Row> rows;
    const size_t n = std::max(after.size(), before.size());
    removed.reserve(n);  // rows point into it
    auto changed = [&](const InvoiceItem *b, const InvoiceItem *a, int nr) {
        if (a && same_line(*a, *b)) return;
        rows.push_back({b, nr, true});
        if (!a) {
            removed.push_back(*b);
            removed.back().quantity = 0.0;
            a = &removed.back();
        }
        rows.push_back({a, nr, false});
    };
    const bool linked = std::any_of(after.begin(), after.end(), [](const InvoiceItem *a) { return a->corrected_item_id.has_value(); });
    if (!linked) {
        for (size_t i = 0; i < n; ++i) {
            const InvoiceItem *a = i < after.size() ? after[i] : nullptr;
            const InvoiceItem *b = i < before.size() ? before[i] : nullptr;
            if (b) changed(b, a, static_cast<int>(i) + 1);
            else rows.push_back({a, static_cast<int>(i) + 1, false});
        }
        return rows;
    }
    std::vector<const InvoiceItem *> added;
    std::unordered_map<qint64, const InvoiceItem *> stated;
    std::unordered_map<qint64, bool> corrected;
    for (const InvoiceItem *b : before) corrected[b->id] = true;
    for (const InvoiceItem *a : after) {
        if (a->corrected_item_id && corrected.count(*a->corrected_item_id) && !stated.count(*a->corrected_item_id))
            stated[*a->corrected_item_id] = a;
        else
            added.push_back(a);
    }
    int nr = 0;
    for (const InvoiceItem *b : before) {
        const auto it = stated.find(b->id);
        changed(b, it == stated.end() ? nullptr : it->second, ++nr);
    }
    for (const InvoiceItem *a : added) rows.push_back({a, ++nr, false});
    return rows;
}

// A line's computed values, by the item they belong to (a removed line's
// quantity-0 copy is absent: its values are 0).
using LineValues = std::unordered_map<const InvoiceItem *, LineAmounts>;

void add_line_values(LineValues &out, const std::vector<const InvoiceItem *> &lines, const InvoiceAmounts &a) {
    for (size_t i = 0; i < lines.size(); ++i) out[lines[i]] = a.lines[i];
}

void write_lines(El fa, const Invoice &inv, const std::vector<Row> &rows, const LineValues &values, bool margin,
                 bool vat_payer, const QString &currency_rate) {
    const bool gross_priced = pricing_of(inv) == Pricing::Gross;
    // Each description under the number of the row it describes.
    for (const Row &row : rows) {
        if (row.before) continue;
        const QString key = cleaned(row.item->description_key);
        const QString value = cleaned(row.item->description_value);
        if (!key.isEmpty() && !value.isEmpty()) {
            El d = fa.add("DodatkowyOpis");
            d.text("NrWiersza", QString::number(row.nr));
            d.text("Klucz", key);
            d.text("Wartosc", value);
        }
    }
    for (const Row &row : rows) {
        const InvoiceItem *item = row.item;
        El w = fa.add("FaWiersz");
        w.text("NrWierszaFa", QString::number(row.nr));
        w.text("P_7", cleaned_or(item->product_name, QStringLiteral("Towar/Usługa")));
        w.opt("Indeks", cleaned(item->sku));
        w.opt("PKWiU", cleaned(item->pkwiu));
        w.text("P_8A", cleaned_or(item->unit, QStringLiteral("szt.")));
        const AmountLine line = amount_line(*item, inv);
        const auto found = values.find(item);
        const LineAmounts value = found == values.end() ? LineAmounts{} : found->second;
        w.ascii("P_8B", exact_text(line.quantity, kQuantityPlaces).view());
        if (is_margin_kind(line.kind, line.rate, margin)) {
            w.ascii("P_9B", exact_text(line.price, kPricePlaces).view());
            w.ascii("P_11A", amount(value.gross).view());
        } else if (gross_priced) {
            // Art. 106e ust. 7-8: a gross-priced invoice states the gross unit price and value.
            w.ascii("P_9B", exact_text(line.price, kPricePlaces).view());
            w.ascii("P_11A", amount(value.gross).view());
            w.text("P_12", fa3_rate_code(line.kind, line.rate));
        } else {
            w.ascii("P_9A", exact_text(line.price, kPricePlaces).view());
            w.ascii("P_11", amount(value.net).view());
            w.text("P_12", fa3_rate_code(line.kind, line.rate));
        }
        if (vat_payer) w.opt("GTU", cleaned(item->gtu));
        w.opt("KursWaluty", currency_rate);
        if (row.before) w.text("StanPrzed", QStringLiteral("1"));
    }
}

void write_payment(El fa, const InvoiceSources &src, const EntityData &seller, const CompanyConfig &company) {
    const Invoice &inv = src.invoice;
    const PaymentPlan plan = payment_plan(inv, src.payment_breakdowns);
    const QString paid_on = date_text(inv.paid_date.isValid() ? inv.paid_date : inv.date_issue);

    // No Rozliczenie: its DoZaplaty is P_15 plus charges less deductions, which the
    // program does not keep, never the unpaid rest; what is paid is told by Platnosc.
    El p = fa.add("Platnosc");
    std::vector<const PaymentEntry *> immediate;
    for (const auto &e : plan.entries) {
        if (e.immediate) immediate.push_back(&e);
    }
    auto partial_payments = [&](const char *marker) {
        p.text("ZnacznikZaplatyCzesciowej", QString::fromLatin1(marker));
        for (const PaymentEntry *e : immediate) {
            El z = p.add("ZaplataCzesciowa");
            z.ascii("KwotaZaplatyCzesciowej", amount(e->amount).view());
            z.text("DataZaplatyCzesciowej", paid_on);
            z.text("FormaPlatnosci", e->code);
        }
    };
    if (plan.fully_paid() && immediate.size() > 1) {
        partial_payments("2");
    } else if (plan.fully_paid()) {
        p.text("Zaplacono", QStringLiteral("1"));
        p.text("DataZaplaty", paid_on);
    } else if (plan.partly_paid()) {
        partial_payments("1");
    }
    if (plan.deferred_total > 0.01 && inv.payment_deadline.isValid())
        p.add("TerminPlatnosci").text("Termin", date_text(inv.payment_deadline));

    const PaymentEntry *form = nullptr;
    for (const auto &e : plan.entries) {
        if (!e.immediate) { form = &e; break; }
    }
    if (!form && plan.fully_paid() && plan.entries.size() == 1) form = &plan.entries.front();
    if (form) p.text("FormaPlatnosci", form->code);

    const QString account = first_account_number(inv.bank_account_number.isEmpty() ? seller.bank_account
                                                                                    : inv.bank_account_number);
    // NrRB holds 10 to 34 characters; a shorter remnant is no account number.
    if (account.size() >= 10) {
        El rb = p.add("RachunekBankowy");
        rb.text("NrRB", account.left(34));
        if (!company.swift_code.isEmpty()) rb.text("SWIFT", company.swift_code);
        if (!company.bank_name.isEmpty()) rb.text("NazwaBanku", company.bank_name);
    }
}

void write_transaction_terms(El fa, const Invoice &inv) {
    // A number of blanks only is no reference.
    const QString order_nr = cleaned(inv.transaction_order_number);
    const QString contract_nr = cleaned(inv.transaction_contract_number);
    const bool order = !order_nr.isEmpty() || inv.transaction_order_date.isValid();
    const bool contract = !contract_nr.isEmpty() || inv.transaction_contract_date.isValid();
    if (!order && !contract) return;
    El w = fa.add("WarunkiTransakcji");
    if (contract) {
        El u = w.add("Umowy");
        if (inv.transaction_contract_date.isValid()) u.text("DataUmowy", date_text(inv.transaction_contract_date));
        u.opt("NrUmowy", contract_nr);
    }
    if (order) {
        El z = w.add("Zamowienia");
        if (inv.transaction_order_date.isValid()) z.text("DataZamowienia", date_text(inv.transaction_order_date));
        z.opt("NrZamowienia", order_nr);
    }
}

void write_footer(El root, const Invoice &inv, const CompanyConfig &company) {
    QStringList texts;
    if (!company.share_capital.isEmpty()) texts << QStringLiteral("Kapitał zakładowy: ") + company.share_capital;
    if (!company.court_info.isEmpty()) texts << QStringLiteral("Sąd: ") + company.court_info;
    if (!company.footer_extra.isEmpty()) texts << company.footer_extra;
    if (!inv.notes.isEmpty()) texts << inv.notes;
    // The schema allows three Informacje; further texts share the third, one per line.
    constexpr int kMaxInformacje = 3;
    while (texts.size() > kMaxInformacje) {
        const QString last = texts.takeLast();
        texts.last() += QLatin1Char('\n') + last;
    }
    const bool registers = !company.krs.isEmpty() || !company.regon.isEmpty() || !company.bdo.isEmpty();
    if (texts.isEmpty() && !registers) return;
    El stopka = root.add("Stopka");
    constexpr int kMaxFooterText = 3500;  // the schema's limit of one StopkaFaktury
    for (const QString &t : texts) stopka.add("Informacje").text("StopkaFaktury", fitted(t, kMaxFooterText));
    if (registers) {
        El r = stopka.add("Rejestry");
        if (!company.krs.isEmpty()) r.text("KRS", company.krs);
        if (!company.regon.isEmpty()) r.text("REGON", company.regon);
        if (!company.bdo.isEmpty()) r.text("BDO", company.bdo);
    }
}

}  // namespace

QString KsefXmlGenerator::generate_invoice_xml(Session &session, const Invoice &invoice,
                                               const std::optional<CompanyConfig> &company_config) {
    return generate_invoice_xml(load_invoice_sources(session, invoice), company_config);
}

QString KsefXmlGenerator::generate_invoice_xml(const InvoiceSources &src,
                                               const std::optional<CompanyConfig> &company_config) {
    return QString::fromUtf8(generate_invoice_bytes(src, company_config));
}

QByteArray KsefXmlGenerator::generate_invoice_bytes(const InvoiceSources &src,
                                                    const std::optional<CompanyConfig> &company_config) {
    const Invoice &inv = src.invoice;
    if (!company_config)
        throw KsefXmlError(QStringLiteral("Brak danych firmy (sprzedawcy). Uzupełnij dane firmy w konfiguracji."));
    const CompanyConfig &company = *company_config;
    const std::optional<EntityData> buyer = buyer_entity_data(inv, src.contractor);
    if (!buyer)
        throw KsefXmlError(QStringLiteral("Faktura %1 nie ma danych nabywcy ani przypisanego kontrahenta.").arg(inv.number));
    if (!inv.date_issue.isValid())
        throw KsefXmlError(QStringLiteral("Faktura %1 nie ma daty wystawienia.").arg(inv.number));
    if (!inv.date_sale.isValid())
        throw KsefXmlError(QStringLiteral("Faktura %1 nie ma daty sprzedaży.").arg(inv.number));
    const EntityData seller = seller_entity_data(inv, company);

    XmlStream doc("Faktura", kFa3Namespace);
    El root = doc.root();

    El nag = root.add("Naglowek");
    nag.text_with_attributes("KodFormularza", "FA", {{"kodSystemowy", "FA (3)"}, {"wersjaSchemy", "1-0E"}});
    nag.text("WariantFormularza", QStringLiteral("3"));
    nag.text("DataWytworzeniaFa",
             tarvalo::clock::now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    nag.text("SystemInfo", QStringLiteral("Tarvalo Linux"));

    write_seller(root, seller);
    write_buyer(root, *buyer);

    const std::vector<const InvoiceItem *> lines = items_in_line_order(src.items);
    const InvoiceType type = inv.type.value_or(InvoiceType::VAT);
    const QString currency = cleaned_or(inv.currency, QStringLiteral("PLN")).toUpper();
    const std::optional<double> pln_rate = pln_rate_of(currency, inv.currency_rate);
    const QString rate_text = pln_rate ? rate_text_of(*pln_rate) : QString();

    const bool margin = type == InvoiceType::MARZA || !inv.margin_procedure_type.trimmed().isEmpty();
    const InvoiceAmounts amounts = invoice_amounts(inv, lines);
    LineValues values;
    add_line_values(values, lines, amounts);
    RateTotals totals = rate_totals(amounts, margin);
    std::vector<Row> rows;
    std::vector<InvoiceItem> removed;
    if (type == InvoiceType::KOREKTA && src.parent_items) {
        // The state before is counted by the correction's own marks and pricing,
        // so that only what the correction changes shows as a difference.
        const std::vector<const InvoiceItem *> before = items_in_line_order(*src.parent_items);
        const InvoiceAmounts before_amounts = invoice_amounts(inv, before);
        add_line_values(values, before, before_amounts);
        totals = difference(totals, rate_totals(before_amounts, margin));
        rows = correction_rows(lines, before, removed);
    } else {
        rows = plain_rows(lines);
    }

    El fa = root.add("Fa");
    fa.text("KodWaluty", currency);
    fa.text("P_1", date_text(inv.date_issue));
    fa.opt("P_1M", cleaned(inv.place_of_issue));
    fa.text("P_2", cleaned(inv.number));
    if (inv.date_period_start.isValid() && inv.date_period_end.isValid()) {
        // A periodic invoice states its period instead of one sale date.
        El okres = fa.add("OkresFa");
        okres.text("P_6_Od", date_text(inv.date_period_start));
        okres.text("P_6_Do", date_text(inv.date_period_end));
    } else {
        fa.text("P_6", date_text(inv.date_sale));
    }
    write_rate_sums(fa, totals, pln_rate.has_value());
    fa.ascii("P_15", amount(totals.gross).view());
    write_annotations(fa, inv, company, margin);

    fa.text("RodzajFaktury", type == InvoiceType::KOREKTA    ? QStringLiteral("KOR")
                             : type == InvoiceType::ZALICZKA ? QStringLiteral("ZAL")
                                                             : QStringLiteral("VAT"));
    if (type == InvoiceType::KOREKTA) write_correction(fa, inv, src.parent_date_issue);
    if (inv.is_fp) fa.text("FP", QStringLiteral("1"));
    if (inv.is_tp) fa.text("TP", QStringLiteral("1"));
    write_lines(fa, inv, rows, values, margin, company.is_vat_payer, rate_text);
    write_payment(fa, src, seller, company);
    write_transaction_terms(fa, inv);
    write_footer(root, inv, company);
    return doc.finish();
}

}  // namespace tarvalo::ksef
