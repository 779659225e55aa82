#include "logic/jpk_v7_register.h"

#include "database/snapshots.h"
#include "database/relations.h"
#include "database/row_cursor.h"
#include "logic/jpk_amounts.h"
#include "logic/jpk_v7_cash.h"
#include "logic/money.h"
#include "logic/text_utils.h"

#include <QRegularExpression>
#include <algorithm>
#include <unordered_set>
#include <cmath>

namespace tarvalo {

namespace {
// Register columns of each rate class, in the schema's order.
struct ClassFields {
    RateClass cls;
    QString net;
    QString vat;        // empty: no tax column
    QString net_again;  // a second column that repeats the net (K_12 within K_11)
};
// Outside and OutsideServices both feed K_11, so a reader of this table must add to a column, not
// assign it. A services sale of 100.00 gives K_11 100.00 and K_12 100.00, the second being a part
// of the first and not a further amount.
const ClassFields kClassFields[] = {
    {RateClass::Exempt, QStringLiteral("K_10"), {}, {}},
    {RateClass::Outside, QStringLiteral("K_11"), {}, {}},
    {RateClass::OutsideServices, QStringLiteral("K_11"), {}, QStringLiteral("K_12")},
    {RateClass::Zero, QStringLiteral("K_13"), {}, {}},
    {RateClass::Reduced5, QStringLiteral("K_15"), QStringLiteral("K_16"), {}},
    {RateClass::Reduced8, QStringLiteral("K_17"), QStringLiteral("K_18"), {}},
    {RateClass::Basic23, QStringLiteral("K_19"), QStringLiteral("K_20"), {}},
    {RateClass::Wdt, QStringLiteral("K_21"), {}, {}},
    {RateClass::Export, QStringLiteral("K_22"), {}, {}},
    {RateClass::ReverseCharge, QStringLiteral("K_31"), QStringLiteral("K_32"), {}},
};
// Output tax columns added to, and taken from, the control total.
const char *const kTaxAdded[] = {"K_16", "K_18", "K_20", "K_24", "K_26", "K_28", "K_30", "K_32", "K_33", "K_34"};
// These reduce the tax due, so their values are subtracted as written in the row; a positive K_36
// lowers the total.
const char *const kTaxTaken[] = {"K_35", "K_36", "K_360"};
const char *const kProcedureOrder[] = {"WSTO_EE", "IED", "TP", "TT_WNT", "TT_D", "MR_T", "MR_UZ",
                                       "I_42", "I_63", "B_SPV", "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};

// An amount as the file writes it, read back: sums and controls add what the rows say.
double written(double v) { return round_money(v, 2); }

int column_rank(const QString &name) {
    // "K_10" < ... < "K_36" < "K_360"
    const QString n = name.mid(2);
    // Two-digit columns rank at ten times their number, which leaves gaps: K_36 gives 360 and
    // K_360 gives 365, still below the 370 a K_37 would get. Read as a plain number, 360 would
    // land behind the purchase columns too.
    return n == QLatin1String("360") ? 365 : n.toInt() * 10;
}

// The register takes Greece as EL, the prefix used for EU VAT numbers, while ISO country codes say
// GR. A blank code counts as domestic.
QString country_code(const QString &raw) {
    const QString c = sanitize_text(raw).toUpper();
    if (c.isEmpty()) return QStringLiteral("PL");
    return c == QLatin1String("GR") ? QStringLiteral("EL") : c;
}

// The returned braces fill JpkParty in its declared order (country, nip, name), so reordering that
// struct would swap the values silently, all three being QString. The "BRAK" put in for an empty
// number is also what buyer_without_vat_number tests for.
JpkParty party(const QString &name, const QString &nip, const QString &country) {
    const QString n = sanitize_text(name);
    const QString id = sanitize_text(clean_nip(nip));
    return {country_code(country), id.isEmpty() ? QStringLiteral("BRAK") : id, n.isEmpty() ? QStringLiteral("Brak") : n};
}

// The buyer as the invoice states it: its snapshot's values over the contractor's.
JpkParty buyer_of(const JpkDocument &d) {
    QString name, nip, country;
    if (d.contractor) {
        name = d.contractor->name;
        nip = d.contractor->nip;
        country = d.contractor->country_code;
    }
    // Each value is replaced on its own: a snapshot with a name but a blank NIP still takes the
    // NIP from the contractor. With neither source, party() supplies the placeholders.
    const OptJson &s = d.invoice.buyer_snapshot;
    if (s) {
        if (const QString v = snapshot_text(s, QStringLiteral("name")); !v.trimmed().isEmpty()) name = v;
        if (const QString v = snapshot_text(s, QStringLiteral("nip")); !v.trimmed().isEmpty()) nip = v;
        if (const QString v = snapshot_text(s, QStringLiteral("country_code")); !v.trimmed().isEmpty()) country = v;
    }
    return party(name, nip, country);
}

JpkParty supplier_of(const JpkDocument &d) {
    QString name, nip, country;
    if (d.contractor) {
        name = d.contractor->name;
        nip = d.contractor->nip;
        country = d.contractor->country_code;
    }
    const OptJson &s = d.invoice.seller_snapshot;
    if (s) {
        // The later key wins: when the snapshot has both, company_name replaces name.
        for (const char *key : {"name", "company_name"}) {
            if (const QString v = snapshot_text(s, QString::fromLatin1(key)); !v.trimmed().isEmpty()) name = v;
        }
        if (const QString v = snapshot_text(s, QStringLiteral("nip")); !v.trimmed().isEmpty()) nip = v;
        if (const QString v = snapshot_text(s, QStringLiteral("country_code")); !v.trimmed().isEmpty()) country = v;
    }
    return party(name, nip, country);
}

// Fills `number` as well as returning the mark; it ends up empty unless the mark is Number. The
// number is tested first, so a sent production invoice is Offline just as long as it has no
// well-formed number.
KsefMark mark_of(const Invoice &inv, QString *number) {
    *number = production_ksef_number(inv.ksef_number, inv.environment);
    if (!number->isEmpty()) return KsefMark::Number;
    if (inv.is_sent_to_ksef && inv.environment == QLatin1String("prod")) return KsefMark::Offline;
    return KsefMark::OutsideKsef;
}

// Accepts a code with or without its prefix: "7" and "07" become "GTU_07", and "gtu_07" is
// upper-cased to the same, so the three give one entry. Codes outside 01 to 13, such as "14", are
// dropped without an error. The two-digit form makes the plain text sort numeric as well.
QStringList gtu_codes(const std::vector<InvoiceItem> &items) {
    static const QRegularExpression valid(QStringLiteral("^GTU_(0[1-9]|1[0-3])$"));
    QStringList out;
    for (const InvoiceItem &item : items) {
        QString g = item.gtu.trimmed().toUpper();
        if (g.isEmpty()) continue;
        bool numeric = false;
        const int n = g.toInt(&numeric);
        if (!g.startsWith(QLatin1String("GTU_"))) g = numeric ? QStringLiteral("GTU_%1").arg(n, 2, 10, QLatin1Char('0'))
                                                               : QStringLiteral("GTU_") + g;
        if (valid.match(g).hasMatch() && !out.contains(g)) out << g;
    }
    out.sort();
    return out;
}

// Marks are gathered first and then emitted by walking kProcedureOrder, so the output order does
// not depend on the order of the tests. A mark added here must also be in that table or it is
// lost.
QStringList procedure_marks(const Invoice &inv) {
    QStringList set;
    if (inv.is_tp) set << QStringLiteral("TP");
    const QString margin = inv.margin_procedure_type.trimmed().toUpper();
    if (margin == QLatin1String("TURYSTYKA")) set << QStringLiteral("MR_T");
    if (margin == QLatin1String("UZYWANE") || margin == QLatin1String("DZIELA") || margin == QLatin1String("ANTYKI"))
        set << QStringLiteral("MR_UZ");
    QStringList out;
    for (const char *m : kProcedureOrder) {
        if (set.contains(QString::fromLatin1(m))) out << QString::fromLatin1(m);
    }
    return out;
}

// An invalid sale date counts as no difference, and the time of day is ignored.
std::optional<QDate> sale_date_if_different(const Invoice &inv) {
    if (!inv.date_sale.isValid() || inv.date_sale.date() == inv.date_issue.date()) return std::nullopt;
    return inv.date_sale.date();
}

// A half-open range: `to` is the first day of the next month, so neighbouring months neither
// overlap nor leave a gap.
struct Month {
    QDate from;
    QDate to;  // the day after the last
    bool holds(const QDateTime &dt) const { return dt.isValid() && dt.date() >= from && dt.date() < to; }
    bool holds(const QDate &d) const { return d >= from && d < to; }
};

QString day_text(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A buyer who is not an active VAT payer: the tax is due on day 180 at the latest.
bool buyer_without_vat_number(const JpkDocument &d, PartyMemo<JpkParty> &buyers) {
    if (d.contractor && !d.contractor->is_vat_payer) return true;
    return buyers.of(d, d.invoice.buyer_snapshot, buyer_of).nip == QLatin1String("BRAK");
}

// The cash method never reaches intra-Community supplies, exports, supplies
// taxed by the buyer or services taxed where the buyer is (art. 21 ust. 6):
// those follow their own tax point.
bool follows_payments(RateClass cls) {
    return cls != RateClass::Wdt && cls != RateClass::Export && cls != RateClass::ReverseCharge &&
           cls != RateClass::OutsideServices;
}

// The invoice a correction's chain leads up to.
struct ChainRoot {
    qint64 id = 0;
    QDate tax_point;
    bool cash = false;  // a cash-method sale
};

// For each correction of the set, its chain's invoice (one query for all of them).
std::unordered_map<qint64, ChainRoot> roots_of_corrections(Session &s, const JpkDocumentSet &set) {
    std::vector<qint64> ids;
    for (const JpkDocument &d : set.documents) {
        if (d.invoice.type == InvoiceType::KOREKTA) ids.push_back(d.invoice.id);
    }
    std::unordered_map<qint64, ChainRoot> out;
    if (ids.empty()) return out;
    s.each_row(QStringLiteral("WITH RECURSIVE up(origin, id, parent, steps) AS ("
                              "SELECT i.id, i.id, i.parent_id, 0 FROM invoices i WHERE i.id %1 "
                              "UNION ALL SELECT up.origin, i.id, i.parent_id, up.steps + 1 FROM up "
                              "JOIN invoices i ON i.id = up.parent WHERE up.steps < 10) "
                              "SELECT up.origin, i.id, substr(COALESCE(i.tax_point_date, i.date_sale, i.date_issue), 1, 10), "
                              "COALESCE(i.is_cash_accounting, 0) = 1 AND i.type <> 'KOREKTA' "
                              "FROM up JOIN invoices i ON i.id = up.id WHERE up.parent IS NULL")
                   .arg(kIdsIn),
               {id_list(ids)}, [&](const RowCursor &row) {
                   out.emplace(row.integer(0), ChainRoot{row.integer(1),
                                                         QDate::fromString(QString::fromUtf8(row.text(2)), Qt::ISODate),
                                                         row.integer(3) != 0});
               });
    return out;
}

// A sale's tax point (art. 19a ust. 1, 3): the day of delivery or the end of
// the period it settles, unless the invoice names one of its own (ust. 5, 7).
QDate tax_point_of(const Invoice &inv) {
    if (inv.tax_point_date.isValid()) return inv.tax_point_date.date();
    return (inv.date_sale.isValid() ? inv.date_sale : inv.date_issue).date();
}

// An intra-Community supply: the 15th of the month after delivery, or the
// invoice's date when it is earlier (art. 20 ust. 1).
QDate wdt_tax_point(const Invoice &inv) {
    const QDate delivered = tax_point_of(inv);
    const QDate fifteenth = QDate(delivered.year(), delivered.month(), 15).addMonths(1);
    const QDate issued = inv.date_issue.date();
    return issued.isValid() && issued < fifteenth ? issued : fifteenth;
}

// The day a document takes effect in the register: a sale at its tax point;
// a correction as its type says (FA(3) TypKorekty): 1 in the corrected
// invoice's period, 3 at its own date, otherwise in its own period.
QDate effect_day(const Invoice &inv, const std::unordered_map<qint64, ChainRoot> &roots, RateClass cls) {
    if (inv.type != InvoiceType::KOREKTA) return cls == RateClass::Wdt ? wdt_tax_point(inv) : tax_point_of(inv);
    const int effect = int(inv.correction_effect.value_or(kEffectAtCorrection));
    if (effect == kEffectAtCorrectedInvoice) {
        if (const auto r = roots.find(inv.id); r != roots.end() && r->second.tax_point.isValid()) return r->second.tax_point;
    }
    if (effect == kEffectAtOtherDate && inv.correction_effect_date.isValid()) return inv.correction_effect_date.date();
    return inv.date_issue.date();
}

// Sale documents issued in the month or with their tax point in it (an
// intra-Community supply of the month before invoiced later too), corrections
// taking effect in it at a date of their own or in the period of an invoice
// whose tax point is in it, and every
// document of the cash-method sales whose payment or day 180 falls into it
// (`cash_ids`).
JpkDocumentSet load_sales(Session &s, const Month &m, const std::vector<qint64> &cash_ids) {
    return load_jpk_documents(
        s,
        // Each range found through its own index ("+" keeps the planner off
        // the category index, which would read every sale).
        QStringLiteral("+category = 'SALES' AND +type IN ('VAT', 'MARZA', 'RYCZALT', 'KOREKTA', 'ZALICZKA') AND ("
                       "(date_issue >= ? AND date_issue < ?) "
                       "OR (COALESCE(tax_point_date, date_sale, date_issue) >= ? "
                       "AND COALESCE(tax_point_date, date_sale, date_issue) < ?) "
                       "OR (COALESCE(tax_point_date, date_sale, date_issue) >= ? "
                       "AND COALESCE(tax_point_date, date_sale, date_issue) < ? AND date_issue >= ?) "
                       "OR (correction_effect = 3 AND correction_effect_date >= ? AND correction_effect_date < ?) "
                       "OR id IN (WITH RECURSIVE down(id) AS (SELECT id FROM invoices WHERE +category = 'SALES' "
                       "AND COALESCE(tax_point_date, date_sale, date_issue) >= ? "
                       "AND COALESCE(tax_point_date, date_sale, date_issue) < ? AND +type <> 'KOREKTA' "
                       "UNION SELECT i.id FROM invoices i JOIN down ON i.parent_id = down.id) "
                       "SELECT d.id FROM down d JOIN invoices c ON c.id = d.id WHERE c.correction_effect = 1) "
                       "OR id %1)")
            .arg(kIdsIn),
        {day_text(m.from), day_text(m.to), day_text(m.from), day_text(m.to), day_text(m.from.addMonths(-1)),
         day_text(m.from), day_text(m.from), day_text(m.from), day_text(m.to), day_text(m.from), day_text(m.to),
         id_list(cash_ids)});
}

std::optional<SalesRow> sales_row(const JpkDocumentSet &set, const JpkDocument &d,
                                  const std::function<double(RateClass)> &share, PartyMemo<JpkParty> &buyers,
                                  std::map<QString, double> &columns, double &tax_due) {
    const ClassAmounts amounts = reported_amounts(set, d, AmountCurrency::Pln);
    std::map<QString, double> fields;
    double gross = 0.0;
    for (const auto &[cls, a] : amounts) {
        const double net = a.net * share(cls);
        const double vat = a.vat * share(cls);
        gross += net + vat;
        if (std::fabs(net) < 0.01 && std::fabs(vat) < 0.01) continue;
        for (const ClassFields &f : kClassFields) {
            if (f.cls != cls) continue;
            fields[f.net] += net;
            if (!f.vat.isEmpty()) fields[f.vat] += vat;
            if (!f.net_again.isEmpty()) fields[f.net_again] += net;
        }
    }
    if (fields.empty()) return std::nullopt;

    SalesRow row;
    const Invoice &inv = d.invoice;
    row.buyer = buyers.of(d, inv.buyer_snapshot, buyer_of);
    row.number = sanitize_text(inv.number);
    row.issued = inv.date_issue.date();
    row.sold = sale_date_if_different(inv);
    row.mark = mark_of(inv, &row.ksef_number);
    row.fp = inv.is_fp;
    row.gtu = gtu_codes(d.items);
    row.procedures = procedure_marks(inv);
    for (const auto &[name, value] : fields) row.fields.emplace_back(name, written(value));
    std::sort(row.fields.begin(), row.fields.end(),
              [](const auto &a, const auto &b) { return column_rank(a.first) < column_rank(b.first); });
    if (!inv.margin_procedure_type.trimmed().isEmpty() && std::fabs(gross) >= 0.005) row.margin_gross = written(gross);

    for (const auto &[name, value] : row.fields) {
        columns[name] += value;
        if (row.fp) continue;
        for (const char *k : kTaxAdded) tax_due += name == QLatin1String(k) ? value : 0.0;
        for (const char *k : kTaxTaken) tax_due -= name == QLatin1String(k) ? value : 0.0;
    }
    return row;
}

void add_sales(Session &s, const Month &m, V7Register &r) {
    std::vector<qint64> cash_ids;
    s.each_row(cash_thread_ids_sql(), cash_thread_ids_binds(m.from, m.to),
               [&](const RowCursor &row) { cash_ids.push_back(row.integer(0)); });
    const JpkDocumentSet set = load_sales(s, m, cash_ids);
    const auto payments = load_cash_payments(s, cash_ids, m.to);
    PartyMemo<JpkParty> buyers;

    // Each document's cash-method sale (its own id for the sale itself).
    const std::unordered_map<qint64, ChainRoot> roots = roots_of_corrections(s, set);
    std::unordered_map<qint64, qint64> cash_root;
    for (const auto &[id, root] : roots) {
        if (root.cash) cash_root.emplace(id, root.id);
    }
    for (const JpkDocument &d : set.documents) {
        if (d.invoice.type != InvoiceType::KOREKTA && d.invoice.is_cash_accounting) cash_root.emplace(d.invoice.id, d.invoice.id);
    }
    // The cash-method sales this month touches, each with its corrections.
    std::unordered_map<qint64, CashThread> threads;
    const std::unordered_set<qint64> touched(cash_ids.begin(), cash_ids.end());
    for (const JpkDocument &d : set.documents) {
        const auto root = cash_root.find(d.invoice.id);
        if (!touched.contains(d.invoice.id) || root == cash_root.end()) continue;
        CashThread &t = threads[root->second];
        if (d.invoice.id == root->second) t.root = &d;
        else t.corrections.push_back(&d);
    }
    std::unordered_map<qint64, double> cash;  // document id -> share of its cash-method amounts this month
    for (auto &[root_id, t] : threads) {
        if (!t.root) continue;  // its invoice was not read: nothing of it moves this month
        for (const JpkDocument *d : t.corrections) {
            if (auto it = payments.find(d->invoice.id); it != payments.end())
                t.payments.insert(t.payments.end(), it->second.begin(), it->second.end());
        }
        if (auto it = payments.find(root_id); it != payments.end())
            t.payments.insert(t.payments.end(), it->second.begin(), it->second.end());
        std::stable_sort(t.payments.begin(), t.payments.end(),
                         [](const CashPayment &a, const CashPayment &b) { return a.day < b.day; });
        t.day_180 = buyer_without_vat_number(*t.root, buyers);
        const auto gross = [&set](const JpkDocument &doc) { return gross_of(reported_amounts(set, doc, AmountCurrency::Own)); };
        for (const auto &[id, share] : cash_shares(t, m.from, m.to, gross)) cash[id] = share;
    }

    for (const JpkDocument &d : set.documents) {

        const bool by_payments = cash_root.contains(d.invoice.id);
        const double paid_share = cash.contains(d.invoice.id) ? cash.at(d.invoice.id) : 0.0;
        const auto share = [&](RateClass cls) {
            if (by_payments && follows_payments(cls)) return paid_share;
            return m.holds(effect_day(d.invoice, roots, cls)) ? 1.0 : 0.0;
        };
        if (auto row = sales_row(set, d, share, buyers, r.columns, r.tax_due)) r.sales.push_back(std::move(*row));
    }
    // By issue date; documents of one day keep the order they were read in.
    std::stable_sort(r.sales.begin(), r.sales.end(), [](const SalesRow &a, const SalesRow &b) { return a.issued < b.issued; });
}

// Purchases count in the month their invoice was received (art. 86 ust. 10b
// pkt 1); without a receipt date, in the month of issue.
void add_purchases(Session &s, const Month &m, V7Register &r) {
    // The COALESCE on the receipt date matches the fallback for row.received below, so a row's
    // received date lies in the month that selected it.
    const JpkDocumentSet set = load_jpk_documents(
        s,
        QStringLiteral("category = 'PURCHASE' AND type IN ('VAT', 'MARZA', 'RYCZALT', 'KOREKTA', 'ZALICZKA') AND "
                       "COALESCE(receipt_date, date_issue) >= ? AND COALESCE(receipt_date, date_issue) < ?"),
        {day_text(m.from), day_text(m.to)});
    PartyMemo<JpkParty> suppliers;
    for (const JpkDocument &d : set.documents) {
        double net = 0.0, vat = 0.0;
        // All rate classes go into one net and one tax sum, since the row has a single pair of
        // columns, K_42 and K_43. Rounding comes after the summing, once per document.
        for (const auto &[cls, a] : reported_amounts(set, d, AmountCurrency::Pln)) {
            net += a.net;
            vat += a.vat;
        }
        if (std::fabs(net) < 0.01 && std::fabs(vat) < 0.01) continue;
        PurchaseRow row;
        const Invoice &inv = d.invoice;
        row.supplier = suppliers.of(d, inv.seller_snapshot, supplier_of);
        row.number = sanitize_text(inv.number);
        row.purchased = inv.date_issue.date();
        row.received = (inv.receipt_date.isValid() ? inv.receipt_date : inv.date_issue).date();
        row.mark = mark_of(inv, &row.ksef_number);
        row.net = written(net);
        row.vat = written(vat);
        r.columns[QStringLiteral("K_42")] += row.net;
        r.columns[QStringLiteral("K_43")] += row.vat;
        r.input_tax += row.vat;
        r.purchases.push_back(std::move(row));
    }
}
}  // namespace

// The pattern wants a leading identifier (ten digits, M and nine digits, or three letters and
// seven digits), a date from 2020 on, two groups of six upper-case hex digits with an optional
// hyphen between them, and a two-digit hex ending. A well-formed number from another environment
// still gives an empty string.
QString production_ksef_number(const QString &number, const QString &environment) {
    static const QRegularExpression pattern(QStringLiteral(
        "^([1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})"
        "(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2})$"));
    const QString n = sanitize_text(number);
    if (environment.trimmed() != QLatin1String("prod") || !pattern.match(n).hasMatch()) return {};
    return n;
}

// `month` runs from 1 to 12; addMonths carries December over into January of the next year. Sales
// and purchases fill different columns of the shared map, so neither step depends on the other.
V7Register build_v7_register(Session &s, int year, int month) {
    const Month m{QDate(year, month, 1), QDate(year, month, 1).addMonths(1)};
    V7Register r;
    add_sales(s, m, r);
    add_purchases(s, m, r);
    return r;
}

}  // namespace tarvalo
