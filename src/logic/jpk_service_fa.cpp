// JPK_FA (4): the sales invoices of a month or a quarter with their lines.
#include "database/snapshots.h"
#include "ksef/fa3_validator.h"
#include "logic/invoice_amounts.h"
#include "logic/jpk_amounts.h"
#include "logic/jpk_company.h"
#include "logic/jpk_error.h"
#include "logic/jpk_service.h"
#include "logic/jpk_xml.h"
#include "logic/money.h"
#include "logic/text_utils.h"

#include <QRegularExpression>
#include <cmath>

namespace tarvalo {

namespace {
// XML compares namespaces character by character, so even the trailing slash belongs to these
// names. A changed character would make the elements unknown to the schema the file is checked
// against.
const QString kFaNamespace = QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/");
const QString kFaEtdNamespace = QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/");

// Year first and zero-padded, so that these texts sort as the dates do: the period's bounds in the
// query rely on it, besides the header dates.
QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Blank parts are dropped after sanitizing, so a missing middle part leaves no double blank:
// "Prosta 1", "", "Kraków" gives "Prosta 1 Kraków". The result is empty when all parts are blank,
// which callers use as the test for "no address".
QString joined(std::initializer_list<QString> parts) {
    QStringList out;
    for (const QString &p : parts) {
        if (!sanitize_text(p).isEmpty()) out << sanitize_text(p);
    }
    return out.join(QLatin1Char(' '));
}

// "ul. Prosta 1/2" -> street "ul. Prosta", house "1", flat "2".
struct StreetAddress {
    QString street, house, flat;
};
// The street part matches as little as it can while the rest must still reach the end of the text.
// So "ul. 3 Maja 7" splits into "ul. 3 Maja" and "7", since "3" is not followed by the end, and
// "Prosta 12A m. 5" gives house "12A" and flat "5". A text without a trailing number, such as
// "Rynek", comes back whole as the street with an empty house, which a Polish company is then
// refused for.
StreetAddress split_street(const QString &address) {
    static const QRegularExpression re(QStringLiteral(
        "^(.*?)[\\s,]*(\\d+[A-Za-z]?)(?:\\s*(?:/|m\\.|lok\\.)\\s*(\\w+))?\\s*$"));
    const QString a = sanitize_text(address);
    const auto m = re.match(a);
    if (!m.hasMatch()) return {a, {}, {}};
    return {m.captured(1).trimmed(), m.captured(2), m.captured(3)};
}

void write_company(JpkNode root, const CompanyConfig &c) {
    JpkNode p = root.add("Podmiot1");
    JpkNode id = p.add("IdentyfikatorPodmiotu");
    id.text("NIP", jpk_company_nip(c));
    // A company without a name of its own, such as a natural person, is named by first and last
    // name.
    const QString name = sanitize_text(c.company_name).isEmpty() ? joined({c.first_name, c.last_name}) : sanitize_text(c.company_name);
    id.text("PelnaNazwa", name);

    const StreetAddress street = split_street(c.address);
    const QString city = sanitize_text(c.city);
    const QString postal = sanitize_text(c.postal_code);
    const QString country = sanitize_text(c.country_code).toUpper();
    // An unset country counts as Poland, so the stricter Polish address rules apply to it.
    const bool polish = country.isEmpty() || country == QLatin1String("PL");
    // Gathered first and reported together, so the user can complete the address in one go.
    // Outside Poland the city alone is required; the other four are asked of a Polish address.
    QStringList missing;
    if (polish && sanitize_text(c.voivodeship).isEmpty()) missing << QStringLiteral("województwo");
    if (polish && sanitize_text(c.county).isEmpty()) missing << QStringLiteral("powiat");
    if (city.isEmpty()) missing << QStringLiteral("miejscowość");
    if (polish && street.house.isEmpty()) missing << QStringLiteral("numer domu (w adresie)");
    if (polish && postal.isEmpty()) missing << QStringLiteral("kod pocztowy");
    if (!missing.isEmpty()) {
        throw JpkError(QStringLiteral("Brak danych adresowych firmy wymaganych w JPK_FA: %1. Uzupełnij je w konfiguracji firmy.")
                           .arg(missing.join(QStringLiteral(", "))));
    }
    // A foreign address has its own element, without voivodeship, county and commune, and leaves
    // out the parts that are empty.
    if (!polish) {
        JpkNode a = p.add("AdresPodmiotu2");
        a.etd_text("KodKraju", country);
        if (!postal.isEmpty()) a.etd_text("KodPocztowy", postal);
        a.etd_text("Miejscowosc", city);
        if (!street.street.isEmpty()) a.etd_text("Ulica", street.street);
        if (!street.house.isEmpty()) a.etd_text("NrDomu", street.house);
        if (!street.flat.isEmpty()) a.etd_text("NrLokalu", street.flat);
        return;
    }
    JpkNode a = p.add("AdresPodmiotu");
    a.etd_text("KodKraju", QStringLiteral("PL"));
    a.etd_text("Wojewodztwo", sanitize_text(c.voivodeship));
    a.etd_text("Powiat", sanitize_text(c.county));
    // The city serves both as the commune here and as the locality below; the company's address is
    // not asked for a separate commune.
    a.etd_text("Gmina", city);
    if (!street.street.isEmpty()) a.etd_text("Ulica", street.street);
    a.etd_text("NrDomu", street.house);
    if (!street.flat.isEmpty()) a.etd_text("NrLokalu", street.flat);
    a.etd_text("Miejscowosc", city);
    a.etd_text("KodPocztowy", postal);
}

struct Buyer {
    QString name, address, nip;
};
// Starts from the contractor and lets the snapshot stored with the invoice override it field by
// field, so later edits of the contractor do not change what an issued invoice shows. A blank
// snapshot field overrides nothing. It must read no more of the document than these two, because
// PartyMemo shares the result among documents with the same contractor and snapshot.
Buyer buyer_of(const JpkDocument &d) {
    Buyer b;
    if (d.contractor) b = {d.contractor->name, joined({d.contractor->address, d.contractor->postal_code, d.contractor->city}),
                           d.contractor->nip};
    const OptJson &s = d.invoice.buyer_snapshot;
    if (s) {
        if (const QString v = snapshot_text(s, QStringLiteral("name")); !sanitize_text(v).isEmpty()) b.name = v;
        // The address is replaced as a whole, never mixed: a snapshot that has just the city gives
        // that city alone, without the contractor's street and postal code.
        const QString address = joined({snapshot_text(s, QStringLiteral("address")), snapshot_text(s, QStringLiteral("postal_code")),
                                        snapshot_text(s, QStringLiteral("city"))});
        if (!address.isEmpty()) b.address = address;
        if (const QString v = snapshot_text(s, QStringLiteral("nip")); !sanitize_text(v).isEmpty()) b.nip = v;
    }
    return {sanitize_text(b.name), sanitize_text(b.address), sanitize_text(clean_nip(b.nip))};
}

struct Seller {
    QString name, address, nip;
};
// Same precedence as for the buyer, with the company's present data as the fallback; the snapshot
// keeps the seller's name under "company_name". The company is the same for the whole file, so the
// result may be shared by snapshot too.
Seller seller_of(const JpkDocument &d, const CompanyConfig &c) {
    const OptJson &s = d.invoice.seller_snapshot;
    Seller out{c.company_name, joined({c.address, c.postal_code, c.city}), c.nip};
    if (s) {
        if (const QString v = snapshot_text(s, QStringLiteral("company_name")); !sanitize_text(v).isEmpty()) out.name = v;
        const QString address = joined({snapshot_text(s, QStringLiteral("address")), snapshot_text(s, QStringLiteral("postal_code")),
                                        snapshot_text(s, QStringLiteral("city"))});
        if (!address.isEmpty()) out.address = address;
        if (const QString v = snapshot_text(s, QStringLiteral("nip")); !sanitize_text(v).isEmpty()) out.nip = v;
    }
    return {sanitize_text(out.name), sanitize_text(out.address), sanitize_text(clean_nip(out.nip))};
}

// Amount elements of each rate class, in the schema's order; the last column
// is the tax in złoty that an invoice in another currency adds.
struct FaGroup {
    // Classes added together into one net field, e.g. Zero, Wdt and Export into P_13_6. A class
    // must stand in exactly one group: in none, its amounts would be in P_15 but in no P_13 field;
    // in two, they would be written twice.
    std::initializer_list<RateClass> classes;
    const char *net;
    // nullptr where the group has no tax field; the writer then leaves the element out.
    const char *vat;
    const char *vat_pln;
};
const FaGroup kGroups[] = {
    {{RateClass::Basic23}, "P_13_1", "P_14_1", "P_14_1W"},
    {{RateClass::Reduced8}, "P_13_2", "P_14_2", "P_14_2W"},
    {{RateClass::Reduced5}, "P_13_3", "P_14_3", "P_14_3W"},
    {{RateClass::ReverseCharge}, "P_13_4", "P_14_4", "P_14_4W"},
    {{RateClass::Outside, RateClass::OutsideServices}, "P_13_5", nullptr, nullptr},
    {{RateClass::Zero, RateClass::Wdt, RateClass::Export}, "P_13_6", nullptr, nullptr},
    {{RateClass::Exempt}, "P_13_7", nullptr, nullptr},
};

// Dereferences the class without a check, so the item must already have passed reported_amounts
// for the same `inv`, which throws for a rate without a field. write_invoice runs for all
// documents before the first line is written, and it covers the earlier state's items as well.
QString rate_text(const InvoiceItem &item, const Invoice &inv) {
    const double rate = item.vat_rate.value_or(0.0);
    switch (*rate_class(item, inv)) {
    // The class takes both the old and the present rate, so the item's own rate decides the text:
    // 0.22 gives "22", 0.23 gives "23".
    case RateClass::Basic23: return std::fabs(rate - 0.22) < 0.001 ? QStringLiteral("22") : QStringLiteral("23");
    case RateClass::Reduced8: return std::fabs(rate - 0.07) < 0.001 ? QStringLiteral("7") : QStringLiteral("8");
    case RateClass::Reduced5: return QStringLiteral("5");
    case RateClass::Exempt: return QStringLiteral("zw");
    case RateClass::ReverseCharge: return QStringLiteral("oo");
    case RateClass::Outside:
    case RateClass::OutsideServices: return QStringLiteral("np");
    case RateClass::Zero:
    case RateClass::Wdt:
    case RateClass::Export: return QStringLiteral("0");
    }
    return QStringLiteral("0");
}

// Empty for no margin procedure and also for "TURYSTYKA", which has its own flag, P_106E_2; an
// empty result therefore means P_106E_3 is false.
QString margin_words(const QString &type) {
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("UZYWANE")) return QStringLiteral("procedura marży - towary używane");
    if (t == QLatin1String("DZIELA")) return QStringLiteral("procedura marży - dzieła sztuki");
    if (t == QLatin1String("ANTYKI")) return QStringLiteral("procedura marży - przedmioty kolekcjonerskie i antyki");
    return {};
}

struct FaParties {
    PartyMemo<Buyer> buyers;
    PartyMemo<Seller> sellers;
};

// Writes one Faktura element and returns its gross for the control sum. A correction shows
// differences: 100.00 net at 23 % corrected to 80.00 gives P_13_1 -20.00, P_14_1 -4.60 and P_15
// -24.60.
double write_invoice(JpkNode root, const JpkDocumentSet &set, const JpkDocument &d, const CompanyConfig &c, FaParties &parties) {
    const Invoice &inv = d.invoice;
    const ClassAmounts own = reported_amounts(set, d, AmountCurrency::Own);
    const QString currency = sanitize_text(inv.currency).toUpper();
    const bool foreign = !currency.isEmpty() && currency != QLatin1String("PLN");
    const Buyer &buyer = parties.buyers.of(d, inv.buyer_snapshot, buyer_of);
    const Seller &seller = parties.sellers.of(d, inv.seller_snapshot, [&c](const JpkDocument &doc) { return seller_of(doc, c); });

    JpkNode f = root.add("Faktura");
    f.text("KodWaluty", currency.isEmpty() ? QStringLiteral("PLN") : currency);
    f.date("P_1", inv.date_issue.date());
    f.text("P_2A", sanitize_text(inv.number));
    f.opt("P_3A", buyer.name);
    f.opt("P_3B", buyer.address);
    f.text("P_3C", seller.name);
    f.text("P_3D", seller.address.isEmpty() ? joined({c.address, c.postal_code, c.city}) : seller.address);
    f.opt("P_4B", seller.nip);
    f.opt("P_5B", buyer.nip);
    // The sale date is given just when it differs from the issue date; times of day are ignored.
    if (inv.date_sale.isValid() && inv.date_sale.date() != inv.date_issue.date()) f.date("P_6", inv.date_sale.date());
    for (const FaGroup &g : kGroups) {
        NetVat sum;
        // Presence is tracked apart from the sums, because a correction can bring a class to 0.00
        // and its fields are still to be written. When a correction moves 100.00 from 23 % to 8 %,
        // both groups appear: -100.00 and -23.00 in one, 100.00 and 8.00 in the other, with P_15
        // at -15.00.
        bool present = false;
        for (RateClass cls : g.classes) {
            if (auto it = own.find(cls); it != own.end()) {
                present = true;
                sum.net += it->second.net;
                sum.vat += it->second.vat;
                sum.vat_pln += it->second.vat_pln;
            }
        }
        if (!present) continue;
        f.money(g.net, sum.net);
        if (g.vat) f.money(g.vat, sum.vat);
        if (g.vat_pln && foreign) f.money(g.vat_pln, sum.vat_pln);
    }
    const double p15 = gross_of(own);
    f.money("P_15", p15);
    auto flag = [&f](const char *name, bool v) { f.text(name, v ? QStringLiteral("true") : QStringLiteral("false")); };
    flag("P_16", inv.is_cash_accounting);
    flag("P_17", inv.is_self_billing);
    // Follows from the classed items rather than from a mark on the invoice. For a correction, the
    // classes of the state before it count as well, so one that takes the last such line away
    // still sets the flag; P_19 works the same way.
    flag("P_18", own.count(RateClass::ReverseCharge) > 0);
    flag("P_18A", inv.is_split_payment);
    const bool exempt = own.count(RateClass::Exempt) > 0;
    flag("P_19", exempt);
    const QString basis = sanitize_text(inv.exemption_basis);
    if (exempt && !basis.isEmpty()) {
        const QString type = inv.exemption_basis_type.trimmed().toUpper();
        // A basis of any other type, or of none, goes to P_19A.
        f.text(type == QLatin1String("DYREKTYWA") ? "P_19B" : type == QLatin1String("INNE") ? "P_19C" : "P_19A", basis);
    }
    flag("P_20", false);
    flag("P_21", false);
    flag("P_22", inv.is_new_transport_intra);
    if (inv.is_new_transport_intra && inv.new_vehicle_first_use.isValid()) {
        // Mileage for a land vehicle, hours of use for a vessel or an aircraft.
        f.text("P_22A", inv.new_vehicle_first_use.date().toString(Qt::ISODate));
        const bool land = inv.new_vehicle_kind.isEmpty() || inv.new_vehicle_kind == QLatin1String("LAND");
        f.opt(land ? "P_22B" : "P_22C", sanitize_text(inv.new_vehicle_usage));
    }
    flag("P_23", inv.is_triangular);
    flag("P_106E_2", inv.margin_procedure_type.trimmed().toUpper() == QLatin1String("TURYSTYKA"));
    const QString margin = margin_words(inv.margin_procedure_type);
    flag("P_106E_3", !margin.isEmpty());
    f.opt("P_106E_3A", margin);
    const bool correction = inv.type == InvoiceType::KOREKTA;
    // The remaining types the query lets in, VAT, MARZA and RYCZALT, are all reported as "VAT".
    f.text("RodzajFaktury", correction                         ? QStringLiteral("KOREKTA")
                            : inv.type == InvoiceType::ZALICZKA ? QStringLiteral("ZAL")
                                                                : QStringLiteral("VAT"));
    if (correction) {
        // The number of the corrected invoice as loaded wins over the text typed on the
        // correction, which serves when there is no parent or it was not found. Without either,
        // the reason and the number are both left out.
        QString corrected = sanitize_text(inv.related_invoice_number);
        if (inv.parent_id) {
            if (auto it = set.chain.find(*inv.parent_id); it != set.chain.end()) corrected = sanitize_text(it->second.invoice.number);
        }
        if (!corrected.isEmpty()) {
            f.opt("PrzyczynaKorekty", sanitize_text(inv.correction_reason));
            f.text("NrFaKorygowanej", corrected);
        }
    }
    // Rounded to grosze, so that the control sum adds up the amounts as P_15 shows them.
    return round_money(p15, 2);
}

struct LineTotals {
    int count = 0;
    double net = 0.0;
};

// `sign` is -1 for a line being reversed. It turns the quantity and the values but not the unit
// prices, so 2 pieces at 50.00 become -2 at 50.00 with P_11 at -100.00.
void write_line(JpkNode root, const Invoice &inv, const InvoiceItem &item, const AmountLine &line,
                const LineAmounts &value, double sign, bool gross_prices, const CompanyConfig &c, LineTotals &totals) {
    JpkNode w = root.add("FakturaWiersz");
    w.text("P_2B", sanitize_text(inv.number));
    QString name = sanitize_text(item.product_name);
    if (!sanitize_text(item.pkwiu).isEmpty()) name += QStringLiteral(" (PKWiU: %1)").arg(sanitize_text(item.pkwiu));
    if (c.is_vat_payer && !sanitize_text(item.gtu).isEmpty()) name += QStringLiteral(" [%1]").arg(sanitize_text(item.gtu));
    // The cut comes after the PKWiU and GTU additions, so with a very long product name those are
    // what is lost.
    w.opt("P_7", name.trimmed().left(256));
    w.opt("P_8A", sanitize_text(item.unit));
    const double qty = line.quantity * sign;
    w.money("P_8B", qty, 3);
    w.money("P_9A", item.net_price);
    if (gross_prices && qty != 0.0) w.money("P_9B", line.price);
    const double net = value.net.to_double() * sign;
    w.money("P_11", net);
    if (gross_prices) w.money("P_11A", value.gross.to_double() * sign);
    w.text("P_12", rate_text(item, inv));
    totals.count += 1;
    totals.net += net;
}

// The lines of `doc` with their values by the one computation, classed by the
// marks of `reported`, each written with `sign`.
void write_document_lines(JpkNode root, const JpkDocument &doc, const Invoice &reported, double sign,
                          const CompanyConfig &c, LineTotals &totals) {
    std::vector<AmountLine> lines;
    lines.reserve(doc.items.size());
    for (const InvoiceItem &item : doc.items) {
        AmountLine line = amount_line(item, doc.invoice);
        line.kind = line_kind(item, reported);
        lines.push_back(line);
    }
    const bool gross_prices = pricing_of(reported) == Pricing::Gross;
    // Computed at the document's own pricing, even when it is the state before a correction, while
    // the classes follow the correction. The result has one entry per line in the order of the
    // items, which the loop below relies on.
    const InvoiceAmounts amounts = compute_invoice_amounts(lines, pricing_of(doc.invoice));
    for (size_t i = 0; i < doc.items.size(); ++i)
        write_line(root, reported, doc.items[i], lines[i], amounts.lines[i], sign, gross_prices, c, totals);
}

// A correction's lines: those of the document before it reversed, then its
// own, as the schema's documentation asks for corrected positions.
void write_lines(JpkNode root, const JpkDocumentSet &set, const JpkDocument &d, const CompanyConfig &c, LineTotals &totals) {
    if (d.invoice.type == InvoiceType::KOREKTA) {
        if (const JpkDocument *before = set.before(d)) write_document_lines(root, *before, d.invoice, -1.0, c, totals);
    }
    write_document_lines(root, d, d.invoice, 1.0, c, totals);
}
}  // namespace

// Checks the period and the company's data, loads the documents, then writes header, company,
// invoices, invoice totals, lines and line totals in that order. A JpkError on the way leaves
// before save_validated, so no file is written.
void JpkService::generate_jpk_fa(int year, int month, const QString &filepath, std::optional<int> quarter) {
    if (quarter && (*quarter < 1 || *quarter > 4)) throw JpkError(QStringLiteral("Nieprawidłowy kwartał: %1").arg(*quarter));
    if (!quarter && (month < 1 || month > 12)) throw JpkError(QStringLiteral("Nieprawidłowy miesiąc: %1").arg(month));
    if (year < 2017 || year > kJpkFaLastYear) {
        throw JpkError(QStringLiteral("Plik JPK_FA w wersji (4) obejmuje okresy do końca %1 roku; rok %2 nie jest przez nią objęty.")
                           .arg(kJpkFaLastYear)
                           .arg(year));
    }
    // With a quarter given the month is ignored: quarter 3 starts at (3 - 1) * 3 + 1 = 7, so the
    // period runs from 1 July up to, but not including, 1 October.
    const int first_month = quarter ? (*quarter - 1) * 3 + 1 : month;
    const QDate from(year, first_month, 1);
    const QDate to = from.addMonths(quarter ? 3 : 1);
    const CompanyConfig company = jpk_company(session_);
    const QString office = jpk_tax_office_code(company);

    // The upper bound is the first day after the period and is excluded, so an invoice stored as
    // "2025-09-30 23:59:59" still falls into September. The header shows the last day included
    // instead.
    JpkDocumentSet set = load_jpk_documents(
        session_,
        QStringLiteral("category = 'SALES' AND type IN ('VAT', 'MARZA', 'RYCZALT', 'KOREKTA', 'ZALICZKA') "
                       "AND date_issue >= ? AND date_issue < ?"),
        {day(from), day(to)});
    if (set.documents.empty()) {
        throw JpkError(QStringLiteral("Brak faktur sprzedaży w okresie %1 – %2. Plik JPK_FA musi zawierać co najmniej "
                                      "jedną fakturę, więc nie został wygenerowany.")
                           .arg(day(from), day(to.addDays(-1))));
    }

    JpkDocumentWriter doc(kFaNamespace, kFaEtdNamespace);
    JpkNode root = doc.root();
    JpkNode h = root.add("Naglowek");
    h.text("KodFormularza", QStringLiteral("JPK_FA"))
        .attr("kodSystemowy", QStringLiteral("JPK_FA (4)"))
        .attr("wersjaSchemy", QStringLiteral("1-0"));
    h.text("WariantFormularza", QStringLiteral("4"));
    h.text("CelZlozenia", QStringLiteral("1"));
    h.text("DataWytworzeniaJPK", jpk_generation_time());
    h.text("DataOd", day(from));
    h.text("DataDo", day(to.addDays(-1)));
    h.text("KodUrzedu", office);
    write_company(root, company);

    double value = 0.0;
    FaParties parties;
    // All invoices go before the first line, and this pass also refuses items whose rate has no
    // field, which the line pass below takes for granted. `parties` keys on the address of
    // snapshot data held by `set`, so the documents must stay in place meanwhile.
    for (const JpkDocument &d : set.documents) value += write_invoice(root, set, d, company, parties);
    JpkNode fc = root.add("FakturaCtrl");
    fc.text("LiczbaFaktur", QString::number(set.documents.size()));
    fc.money("WartoscFaktur", value);

    // Summed while the rows are written, reversed ones with their negative values, so the control
    // figures below match the rows above them.
    LineTotals lines;
    for (const JpkDocument &d : set.documents) write_lines(root, set, d, company, lines);
    JpkNode wc = root.add("FakturaWierszCtrl");
    wc.text("LiczbaWierszyFaktur", QString::number(lines.count));
    wc.money("WartoscWierszyFaktur", lines.net);
    // The documents are let go while the file is checked.
    doc.save_validated(ksef::kJpkFaSchema, filepath, [&set] { set = JpkDocumentSet(); });
}

}  // namespace tarvalo
