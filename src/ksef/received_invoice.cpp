/*
 * Reads a downloaded FA invoice document into a ReceivedInvoice. read_received_invoice checks size
 * and DTD before parsing, then hands the "Fa" element to one reader per topic, and each fills its
 * part of the same `inv`. The order matters: read_kind needs inv.kind, and read_lines needs the
 * margin procedure found by read_annotations. A bad number in totals, rates or annotations ends
 * the whole reading with KsefError, while a bad invoice line is logged and left out.
 */
#include "ksef/received_invoice.h"

#include "ksef/ksef_error.h"
#include "logic/address_split.h"
#include "ksef/transaction_log.h"
#include "logic/text_utils.h"
#include "logic/xml_safety.h"

#include <QRegularExpression>
#include <QSet>
#include <libxml/tree.h>
#include <memory>

namespace tarvalo::ksef {

namespace {

struct DocFree {
    // Frees the whole tree, so node pointers taken from the document are valid only while its
    // owner lives. The readers copy text into QString and keep no nodes.
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// Compares the element name alone, without looking at its namespace. Null and non-element nodes
// give false, which lets callers pass whatever they found.
bool named(xmlNodePtr n, const char *name) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

QString local_name(xmlNodePtr n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }

// Looks at direct children only and returns the first match. A null parent gives null, so lookups
// can be chained through optional elements without a check at each step.
xmlNodePtr child(xmlNodePtr parent, const char *name) {
    if (!parent) return nullptr;
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

std::vector<xmlNodePtr> children(xmlNodePtr parent, const char *name) {
    std::vector<xmlNodePtr> out;
    if (!parent) return out;
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (named(c, name)) out.push_back(c);
    return out;
}

// The first element of this name anywhere below `root`, in document order.
xmlNodePtr find(xmlNodePtr root, const char *name) {
    if (!root) return nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (named(c, name)) return c;
        if (xmlNodePtr hit = find(c, name)) return hit;
    }
    return nullptr;
}

// A missing node and an empty element both give an empty string; callers that must tell them apart
// test the node itself. The buffer from libxml2 belongs to the caller and is freed here after the
// copy.
QString text(xmlNodePtr n) {
    if (!n) return {};
    xmlChar *content = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(content)).trimmed();
    xmlFree(content);
    return s;
}

QString text_of(xmlNodePtr parent, const char *name) { return text(child(parent, name)); }

// Empty text means "not stated" and gives nullopt, but text that is no number throws. A decimal
// comma is accepted: "12,50" gives 12.5.
std::optional<double> number(const QString &s) {
    if (s.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) throw KsefError(QStringLiteral("Nieprawidłowa liczba: ") + s);
    return v;
}

std::optional<double> number_of(xmlNodePtr parent, const char *name) { return number(text_of(parent, name)); }

// Unlike number(), unreadable text does not throw here; it gives an invalid QDate.
QDate date(const QString &s) { return QDate::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd")); }

ReceivedParty read_party(xmlNodePtr podmiot) {
    ReceivedParty p;
    xmlNodePtr id = child(podmiot, "DaneIdentyfikacyjne");
    p.nip = clean_nip(text_of(id, "NIP"));
    p.name = sanitize_text(text_of(id, "Nazwa"));
    // Without a company name the party is taken as a person and named from first name and surname.
    // If those are missing too, the name stays empty and is_person is not set by this branch.
    if (p.name.isEmpty()) {
        p.name = sanitize_text(text_of(id, "ImiePierwsze") + QLatin1Char(' ') + text_of(id, "Nazwisko")).trimmed();
        p.is_person = !p.name.isEmpty();
    }
    xmlNodePtr adres = child(podmiot, "Adres");
    // Two address layouts are read. The structured one is joined into a single line: street
    // "Polna", house 5 and flat 3 give "Polna 5/3", and trimming removes the leading space when
    // there is no street.
    if (xmlNodePtr pol = child(adres, "AdresPol")) {
        const QString flat = text_of(pol, "NrLokalu");
        p.address = (text_of(pol, "Ulica") + QLatin1Char(' ') + text_of(pol, "NrDomu") +
                     (flat.isEmpty() ? QString() : QLatin1Char('/') + flat))
                        .trimmed();
        p.city = text_of(pol, "Miejscowosc");
        p.postal_code = text_of(pol, "KodPocztowy");
    } else if (adres) {
        p.address = sanitize_text(text_of(adres, "AdresL1"));
        const QString line2 = sanitize_text(text_of(adres, "AdresL2"));
        // The second free line is split into postal code and city when it matches; otherwise all
        // of it is kept as the city so that nothing is lost.
        if (const auto split = match_postal_code_city(line2)) {
            p.postal_code = split->first;
            p.city = split->second;
        } else {
            p.city = line2;
        }
    }
    p.country_code = text_of(adres, "KodKraju");
    return p;
}

// Needs inv.kind to be set already. Kinds other than the corrections and ZAL leave inv.type at its
// initial value.
void read_kind(ReceivedInvoice &inv) {
    static const QSet<QString> corrections{QStringLiteral("KOR"), QStringLiteral("KOR_ZAL"), QStringLiteral("KOR_ROZ")};
    inv.is_correction = corrections.contains(inv.kind);
    if (inv.is_correction) inv.type = InvoiceType::KOREKTA;
    else if (inv.kind == QLatin1String("ZAL")) inv.type = InvoiceType::ZALICZKA;
    inv.is_simplified = inv.kind == QLatin1String("UPR");
}

void read_amounts(ReceivedInvoice &inv, xmlNodePtr fa) {
    // Accepts sub-numbered fields as well, so P_13_1 and P_13_6_1 both count towards net.
    static const QRegularExpression net_name(QStringLiteral("^P_13_\\d+(_\\d+)?$"));
    static const QRegularExpression vat_name(QStringLiteral("^P_14_\\d+$"));  // not the P_14_xW conversions
    inv.gross = number_of(fa, "P_15");
    bool any_net = false;
    double net = 0.0, vat = 0.0;
    for (xmlNodePtr c = fa->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const QString name = local_name(c);
        if (net_name.match(name).hasMatch()) {
            net += number(text(c)).value_or(0.0);
            any_net = true;
        } else if (vat_name.match(name).hasMatch()) {
            vat += number(text(c)).value_or(0.0);
        }
    }
    // Without a net field, net is what remains of the gross: P_15 of 123 and P_14_1 of 23 give
    // 100. The flag is needed because a net sum of 0 may be genuinely stated.
    inv.net = any_net ? net : inv.gross.value_or(0.0) - vat;
    // Has to follow the net calculation, which uses the stated gross when there is one.
    if (!inv.gross) inv.gross = inv.net + vat;
}

void read_annotations(ReceivedInvoice &inv, xmlNodePtr fa) {
    xmlNodePtr a = child(fa, "Adnotacje");
    // A missing element, or a missing "Adnotacje" as a whole, reads as empty text and so as false.
    auto flag = [&](const char *name) { return text_of(a, name) == QLatin1String("1"); };
    inv.is_cash_accounting = flag("P_16");
    inv.is_self_billing = flag("P_17");
    inv.is_reverse_charge = flag("P_18");
    inv.is_split_payment = flag("P_18A");
    xmlNodePtr z = child(a, "Zwolnienie");
    const std::pair<const char *, const char *> bases[] = {{"P_19A", "USTAWA"}, {"P_19B", "DYREKTYWA"}, {"P_19C", "INNE"}};
    for (const auto &[element, type] : bases) {
        // The presence of the element marks the exemption, even if its text is empty. If several
        // are present, the last in the table's order is kept.
        if (xmlNodePtr basis = child(z, element)) {
            inv.is_exempt = true;
            inv.exemption_basis_type = QString::fromLatin1(type);
            inv.exemption_basis = sanitize_text(text(basis));
        }
    }
    inv.is_triangular = flag("P_23");
    xmlNodePtr m = child(a, "PMarzy");
    if (text_of(m, "P_PMarzy") == QLatin1String("1")) {
        const std::pair<const char *, const char *> procedures[] = {
            {"P_PMarzy_2", "TURYSTYKA"}, {"P_PMarzy_3_1", "UZYWANE"}, {"P_PMarzy_3_2", "DZIELA"}, {"P_PMarzy_3_3", "ANTYKI"}};
        for (const auto &[element, type] : procedures)
            if (text_of(m, element) == QLatin1String("1")) inv.margin_procedure_type = QString::fromLatin1(type);
        // The margin scheme is declared but no listed procedure is marked. The type must still not
        // stay empty, because read_lines takes a non-empty type as the sign of a margin invoice.
        if (inv.margin_procedure_type.isEmpty()) inv.margin_procedure_type = QStringLiteral("UZYWANE");
    }
    xmlNodePtr n = child(a, "NoweSrodkiTransportu");
    // Leaves the function for invoices without a new vehicle, so annotations that concern other
    // invoices must be read above this point.
    if (text_of(n, "P_22") != QLatin1String("1")) return;
    inv.is_new_transport_intra = true;
    inv.new_vehicle_art_42_5 = text_of(n, "P_42_5") == QLatin1String("1");
    xmlNodePtr v = child(n, "NowySrodekTransportu");
    if (!v) return;
    inv.new_vehicle_first_use = date(text_of(v, "P_22A"));
    if (const std::optional<double> line = number_of(v, "P_NrWierszaNST")) inv.new_vehicle_line = int(*line);
    const std::tuple<const char *, const char *, const char *> kinds[] = {
        {"P_22B", "P_22B1", "LAND"}, {"P_22C", "P_22C1", "WATER"}, {"P_22D", "P_22D1", "AIR"}};
    for (const auto &[usage, number, kind] : kinds) {
        // The usage element decides the vehicle kind; its number is read from the partner element
        // in the same table row.
        if (!child(v, usage)) continue;
        inv.new_vehicle_kind = QString::fromLatin1(kind);
        inv.new_vehicle_usage = sanitize_text(text_of(v, usage));
        inv.new_vehicle_number = sanitize_text(text_of(v, number));
    }
}

// The rate of an invoice in another currency. Lines may carry rates of their
// own days; one stored rate then has to give their złoty total, so it is their
// average weighted by net.
void read_currency_rate(ReceivedInvoice &inv, xmlNodePtr fa) {
    double weighted = 0.0, weights = 0.0;
    std::optional<double> first;
    bool same = true;
    for (xmlNodePtr row : children(fa, "FaWiersz")) {
        // The state before a correction is skipped so that only the current lines weigh in the
        // average.
        if (text_of(row, "StanPrzed") == QLatin1String("1")) continue;
        const std::optional<double> rate = number_of(row, "KursWaluty");
        if (!rate || *rate <= 0.0) continue;
        if (!first) first = rate;
        same = same && *rate == *first;
        const std::optional<double> net = number_of(row, "P_11");
        // The line's net is its weight, with the gross value standing in when no net is given.
        const double value = net ? *net : number_of(row, "P_11A").value_or(0.0);
        weighted += value * *rate;
        weights += value;
    }
    if (first) {
        // Lines of 100 at 4.00 and 300 at 4.20 give (400 + 1260) / 400 = 4.15, and 400 * 4.15 is
        // again 1660. Equal rates are returned as they are, without rounding from the division,
        // and zero weights would otherwise divide by zero.
        inv.currency_rate = same || weights == 0.0 ? *first : weighted / weights;
        return;
    }
    // Reached only when no line states a usable rate. The rate then follows from tax given in both
    // currencies: P_14_1 of 23.00 with P_14_1W of 97.75 gives 4.25.
    static const QRegularExpression vat_pln(QStringLiteral("^P_14_(\\d+)W$"));
    double vat = 0.0, vat_in_pln = 0.0;
    for (xmlNodePtr c = fa->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const auto m = vat_pln.match(local_name(c));
        if (!m.hasMatch()) continue;
        vat_in_pln += number(text(c)).value_or(0.0);
        // Only tax fields that have a "W" partner are added, so both sums cover the same rates.
        vat += number_of(fa, ("P_14_" + m.captured(1).toStdString()).c_str()).value_or(0.0);
    }
    // If either sum is zero no rate can be derived, and inv.currency_rate is left untouched.
    if (vat != 0.0 && vat_in_pln != 0.0) inv.currency_rate = vat_in_pln / vat;
}

void read_payment(ReceivedInvoice &inv, xmlNodePtr fa) {
    xmlNodePtr pay = child(fa, "Platnosc");
    if (!pay) return;
    // Set before the account is looked at, because an invoice without an account number returns
    // early and must still keep its deadline.
    inv.payment_deadline = date(text_of(child(pay, "TerminPlatnosci"), "Termin"));
    xmlNodePtr bank = child(pay, "RachunekBankowy");
    const QString account = text_of(bank, "NrRB");
    if (account.isEmpty()) return;
    QStringList details;
    if (const QString name = text_of(bank, "NazwaBanku"); !name.isEmpty()) details << name;
    if (const QString swift = text_of(bank, "SWIFT"); !swift.isEmpty()) details << QStringLiteral("SWIFT: ") + swift;
    // Bank name and SWIFT go in brackets after the number, as in "NUMBER (Bank, SWIFT: CODE)";
    // without either there are no brackets.
    inv.bank_account = details.isEmpty() ? account : account + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

std::pair<double, QString> received_rate(const QString &p_12) {
    static const QRegularExpression percent(QStringLiteral("^\\d+(\\.\\d+)?$"));
    const QString t = p_12.trimmed();
    // "23" gives 0.23 with an empty name, while "zw" gives 0 with the name "zw". "0 KR" fails the
    // pattern because of its suffix and so keeps its class.
    if (percent.match(t).hasMatch()) return {t.toDouble() / 100.0, QString()};
    // zw, oo, np I, np II, 0 KR, 0 WDT, 0 EX: no tax on the invoice, the class stays known.
    return {0.0, t};
}

namespace {

void read_lines(ReceivedInvoice &inv, xmlNodePtr fa) {
    QSet<QString> seen;
    // Maps a row number to its position in inv.lines, so that the descriptions read later find
    // their line. Positions stay right because lines are only appended.
    QHash<QString, size_t> by_row;
    for (xmlNodePtr row : children(fa, "FaWiersz")) {
        const QString nr = text_of(row, "NrWierszaFa");
        // A correction's line as it was (StanPrzed) and as it is share their
        // number; only a row repeated in the same state is left out.
        const QString key = nr + (text_of(row, "StanPrzed") == QLatin1String("1") ? QStringLiteral("|przed") : QString());
        if (seen.contains(key)) continue;
        seen.insert(key);
        // One unreadable number costs only its own row. The line is stored at the very end of the
        // block, so a failing row leaves nothing half-filled in inv.lines.
        try {
            ReceivedLine line;
            line.name = sanitize_text(text_of(row, "P_7"));
            if (line.name.isEmpty()) line.name = QStringLiteral("Towar/Usługa");
            line.quantity = number_of(row, "P_8B").value_or(1.0);
            line.unit = sanitize_text(text_of(row, "P_8A"));
            if (line.unit.isEmpty()) line.unit = QStringLiteral("szt");
            const QString rate_text = text_of(row, "P_12");
            // A margin line states no rate: its gross holds the tax of the margin.
            const QString fallback = inv.margin_procedure_type.isEmpty() ? QStringLiteral("23") : QStringLiteral("0");
            std::tie(line.vat_rate, line.vat_rate_name) = received_rate(rate_text.isEmpty() ? fallback : rate_text);
            const std::optional<double> net_value = number_of(row, "P_11");
            const std::optional<double> gross_value = number_of(row, "P_11A");
            const std::optional<double> net_price = number_of(row, "P_9A");
            const std::optional<double> gross_price = number_of(row, "P_9B");
            // The unit net price comes from the first source available: stated, net value divided
            // by quantity, or gross price without tax, where 123 at 23% gives 100. A zero quantity
            // skips the division.
            if (net_price) line.net_price = *net_price;
            else if (net_value && line.quantity != 0.0) line.net_price = *net_value / line.quantity;
            else if (gross_price) line.net_price = *gross_price / (1.0 + line.vat_rate);
            // A stated net value goes before a stated gross value: 100 at 23% gives 123 even if
            // P_11A is present.
            if (net_value) line.gross_value = *net_value * (1.0 + line.vat_rate);
            else if (gross_value) line.gross_value = *gross_value;
            else line.gross_value = line.net_price * line.quantity * (1.0 + line.vat_rate);
            // A correction may show a line as it was (StanPrzed) next to how it is:
            // counted negatively, the two give the difference.
            if (text_of(row, "StanPrzed") == QLatin1String("1")) {
                // The signs change only after price and value are worked out, since both may use
                // the quantity. Before 10 pieces at 100 net and after 8, at 23%, the lines are -10
                // with -1230 and 8 with 984, together -2 and -246. The unit price stays positive.
                line.quantity = -line.quantity;
                line.gross_value = -line.gross_value;
            }
            // The size before the append is the index of the new line. When the two states of a
            // corrected line share a number, the one read later replaces the earlier, and
            // descriptions go to it.
            by_row.insert(nr, inv.lines.size());
            inv.lines.push_back(line);
        } catch (const std::exception &e) {
            log_warning(QStringLiteral("Failed to parse item row: ") + QString::fromUtf8(e.what()));
        }
    }
    for (xmlNodePtr d : children(fa, "DodatkowyOpis")) {
        const auto it = by_row.constFind(text_of(d, "NrWiersza"));
        // A description is dropped when its row number belongs to no stored line, which includes
        // rows that failed to parse.
        if (it == by_row.constEnd()) continue;
        const QString key = sanitize_text(text_of(d, "Klucz"));
        const QString value = sanitize_text(text_of(d, "Wartosc"));
        ReceivedLine &line = inv.lines[*it];
        // Several descriptions of one line are merged. Key A with x, then A with y, then B with z
        // end as key "A; B" and value "x; y; z".
        if (line.description_key.isEmpty() && line.description_value.isEmpty()) {
            line.description_key = key;
            line.description_value = value;
        } else if (line.description_key != key) {
            line.description_key += QStringLiteral("; ") + key;
            line.description_value += QStringLiteral("; ") + value;
        } else {
            line.description_value += QStringLiteral("; ") + value;
        }
    }
}

}  // namespace

ReceivedInvoice read_received_invoice(const QByteArray &document) {
    // Checked first, so an oversized document costs no scan or parsing. A document of exactly the
    // limit is accepted.
    if (document.size() > kMaxReceivedDocumentBytes) {
        throw KsefError(QStringLiteral("Dokument faktury jest za duży (%1 bajtów, dopuszczalne %2).")
                            .arg(document.size())
                            .arg(kMaxReceivedDocumentBytes));
    }
    // Refused unread: a DTD's entities can make a small file cost minutes to parse.
    if (declares_dtd(document)) throw KsefError(QStringLiteral("Pobrany dokument zawiera niedozwoloną deklarację DTD."));
    std::unique_ptr<xmlDoc, DocFree> doc(parse_untrusted_xml(document));
    if (!doc) throw KsefError(QStringLiteral("Pobrany dokument nie jest poprawnym XML."));
    // An FA(3) document never declares a DTD; one that does is not taken apart.
    if (doc->intSubset || doc->extSubset) throw KsefError(QStringLiteral("Pobrany dokument zawiera niedozwoloną deklarację DTD."));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr fa = child(root, "Fa");
    // An empty root is covered too: child() and named() accept null, so it ends in the same error
    // as a foreign document.
    if (!named(root, "Faktura") || !fa) throw KsefError(QStringLiteral("Pobrany dokument nie jest fakturą FA."));

    ReceivedInvoice inv;
    inv.seller = read_party(child(root, "Podmiot1"));
    inv.buyer = read_party(child(root, "Podmiot2"));
    inv.number = sanitize_text(text_of(fa, "P_2"));
    inv.place_of_issue = sanitize_text(text_of(fa, "P_1M"));
    inv.date_issue = date(text_of(fa, "P_1"));
    inv.date_sale = date(text_of(fa, "P_6"));
    inv.currency = text_of(fa, "KodWaluty");
    // For PLN or a missing currency the rate fields are not read, and inv.currency_rate keeps its
    // initial value.
    if (!inv.currency.isEmpty() && inv.currency != QLatin1String("PLN")) read_currency_rate(inv, fa);
    if (xmlNodePtr period = child(fa, "OkresFa")) {
        inv.period_start = date(text_of(period, "P_6_Od"));
        inv.period_end = date(text_of(period, "P_6_Do"));
    }
    inv.is_fp = text_of(fa, "FP") == QLatin1String("1");
    inv.is_tp = text_of(fa, "TP") == QLatin1String("1");
    inv.kind = text_of(fa, "RodzajFaktury");
    read_kind(inv);
    if (xmlNodePtr corrected = child(fa, "DaneFaKorygowanej")) {
        inv.corrected_ksef_number = text_of(corrected, "NrKSeFFaKorygowanej");
        inv.corrected_number = sanitize_text(text_of(corrected, "NrFaKorygowanej"));
    }
    inv.correction_reason = sanitize_text(text_of(fa, "PrzyczynaKorekty"));
    read_amounts(inv, fa);
    read_annotations(inv, fa);
    // Payment details are optional to the result: a failure here is logged and the rest of the
    // invoice is still read.
    try {
        read_payment(inv, fa);
    } catch (const std::exception &e) {
        log_warning(QStringLiteral("Failed to parse Payment/Bank Info: ") + QString::fromUtf8(e.what()));
    }
    read_lines(inv, fa);
    // "StopkaFaktury" is searched for at every depth below "Stopka"; if either is missing, the
    // footer text is empty.
    inv.footer = sanitize_text(text(find(child(root, "Stopka"), "StopkaFaktury")), true);
    return inv;
}

}  // namespace tarvalo::ksef
