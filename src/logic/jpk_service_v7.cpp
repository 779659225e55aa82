// JPK_V7M (3) and JPK_V7K (3): header, taxpayer, declaration and register.
#include "ksef/fa3_validator.h"
#include "logic/jpk_company.h"
#include "logic/jpk_error.h"
#include "logic/jpk_service.h"
#include "logic/jpk_v7_declaration.h"
#include "logic/jpk_v7_register.h"
#include "logic/jpk_xml.h"
#include "logic/money.h"
#include "logic/text_utils.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo {

namespace {
const QString kV7mNamespace = QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14090/");
const QString kV7kNamespace = QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14089/");
const QString kV7EtdNamespace = QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/");

QString whole(long long v) { return QString::number(v); }
QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// The month is padded to two digits, as in "2026-03". declared_surplus and remember_surplus both
// build their keys here, so a new format would leave the surpluses already stored unfound.
QString period_key(int year, int month) { return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')); }

// Miesiac is the register's month even in a quarterly file; the quarter itself appears just in the
// declaration, as Kwartal.
void write_header(JpkNode root, bool quarterly, int year, int month, bool correction, const QString &office) {
    JpkNode h = root.add("Naglowek");
    h.text("KodFormularza", QStringLiteral("JPK_VAT"))
        .attr("kodSystemowy", quarterly ? QStringLiteral("JPK_V7K (3)") : QStringLiteral("JPK_V7M (3)"))
        .attr("wersjaSchemy", QStringLiteral("1-0E"));
    h.text("WariantFormularza", QStringLiteral("3"));
    h.text("DataWytworzeniaJPK", jpk_generation_time());
    h.text("NazwaSystemu", QStringLiteral("Tarvalo"));
    h.text("CelZlozenia", correction ? QStringLiteral("2") : QStringLiteral("1")).attr("poz", QStringLiteral("P_7"));
    h.text("KodUrzedu", office);
    h.text("Rok", QString::number(year));
    h.text("Miesiac", QString::number(month));
}

void write_taxpayer(JpkNode root, const CompanyConfig &c) {
    JpkNode p = root.add("Podmiot1").attr("rola", QStringLiteral("Podatnik"));
    const QString nip = jpk_company_nip(c);
    if (c.is_natural_person) {
        JpkNode o = p.add("OsobaFizyczna");
        o.etd_text("NIP", nip);
        o.etd_text("ImiePierwsze", sanitize_text(c.first_name));
        o.etd_text("Nazwisko", sanitize_text(c.last_name));
        o.etd_text("DataUrodzenia", day(c.date_of_birth.date()));
        o.text("Email", jpk_email(c));
        o.opt("Telefon", jpk_phone(c));
    } else {
        JpkNode o = p.add("OsobaNiefizyczna");
        o.text("NIP", nip);
        o.text("PelnaNazwa", sanitize_text(c.company_name));
        o.text("Email", jpk_email(c));
        o.opt("Telefon", jpk_phone(c));
    }
}

// The positions are written in the order d.positions holds them, as whole numbers, and their names
// serve directly as element names.
void write_declaration(JpkNode root, bool quarterly, int quarter, const V7Declaration &d) {
    JpkNode dekl = root.add("Deklaracja");
    JpkNode h = dekl.add("Naglowek");
    h.text("KodFormularzaDekl", quarterly ? QStringLiteral("VAT-7K") : QStringLiteral("VAT-7"))
        .attr("kodSystemowy", quarterly ? QStringLiteral("VAT-7K (17)") : QStringLiteral("VAT-7 (23)"))
        .attr("kodPodatku", QStringLiteral("VAT"))
        .attr("rodzajZobowiazania", QStringLiteral("Z"))
        .attr("wersjaSchemy", QStringLiteral("1-0E"));
    h.text("WariantFormularzaDekl", quarterly ? QStringLiteral("17") : QStringLiteral("23"));
    if (quarterly) h.text("Kwartal", QString::number(quarter));
    JpkNode pos = dekl.add("PozycjeSzczegolowe");
    // The temporary QByteArray lives until the end of the full expression, so the pointer from
    // constData holds through the call; stored in a variable for later use, it would dangle.
    for (const auto &[name, value] : d.positions) pos.text(name.toLatin1().constData(), whole(value));
    dekl.text("Pouczenia", QStringLiteral("1"));
}

// One element is written for each mark, and number is read just for KsefMark::Number.
void write_mark(JpkNode row, KsefMark mark, const QString &number) {
    switch (mark) {
    case KsefMark::Number: row.text("NrKSeF", number); break;
    case KsefMark::Offline: row.text("OFF", QStringLiteral("1")); break;
    case KsefMark::OutsideKsef: row.text("BFK", QStringLiteral("1")); break;
    case KsefMark::NotInvoice: row.text("DI", QStringLiteral("1")); break;
    }
}

// Sales rows, their control, purchase rows and their control follow in this fixed order, and the
// controls are written even when there are no rows. The row counts come from the vectors walked
// here, while the tax totals are taken from the register as computed, so leaving out a row in this
// method would make the controls disagree with the rows.
void write_register(JpkNode root, const V7Register &r) {
    JpkNode e = root.add("Ewidencja");
    int lp = 0;
    for (const SalesRow &s : r.sales) {
        JpkNode w = e.add("SprzedazWiersz");
        w.text("LpSprzedazy", QString::number(++lp));
        w.text("KodKrajuNadaniaTIN", s.buyer.country);
        w.text("NrKontrahenta", s.buyer.nip);
        w.text("NazwaKontrahenta", s.buyer.name);
        w.text("DowodSprzedazy", s.number);
        w.date("DataWystawienia", s.issued);
        if (s.sold) w.date("DataSprzedazy", *s.sold);
        write_mark(w, s.mark, s.ksef_number);
        if (s.fp) w.text("TypDokumentu", QStringLiteral("FP"));
        for (const QString &g : s.gtu) w.text(g.toLatin1().constData(), QStringLiteral("1"));
        for (const QString &m : s.procedures) w.text(m.toLatin1().constData(), QStringLiteral("1"));
        for (const auto &[name, value] : s.fields) w.money(name.toLatin1().constData(), value);
        if (s.margin_gross) w.money("SprzedazVAT_Marza", *s.margin_gross);
    }
    JpkNode sc = e.add("SprzedazCtrl");
    sc.text("LiczbaWierszySprzedazy", QString::number(r.sales.size()));
    sc.money("PodatekNalezny", r.tax_due);
    lp = 0;
    for (const PurchaseRow &p : r.purchases) {
        JpkNode w = e.add("ZakupWiersz");
        w.text("LpZakupu", QString::number(++lp));
        w.text("KodKrajuNadaniaTIN", p.supplier.country);
        w.text("NrDostawcy", p.supplier.nip);
        w.text("NazwaDostawcy", p.supplier.name);
        w.text("DowodZakupu", p.number);
        w.date("DataZakupu", p.purchased);
        w.date("DataWplywu", p.received);
        write_mark(w, p.mark, p.ksef_number);
        w.money("K_42", p.net);
        w.money("K_43", p.vat);
    }
    JpkNode zc = e.add("ZakupCtrl");
    zc.text("LiczbaWierszyZakupow", QString::number(r.purchases.size()));
    zc.money("PodatekNaliczony", r.input_tax);
}

void check_period(int year, int month) {
    if (month < 1 || month > 12) throw JpkError(QStringLiteral("Nieprawidłowy miesiąc: %1").arg(month));
    if (year < kJpkV7FirstYear) {
        throw JpkError(QStringLiteral("Plik JPK_V7 w obowiązującej wersji (3) obejmuje okresy od %1 roku; "
                                      "rok %2 nie jest przez nią objęty.")
                           .arg(kJpkV7FirstYear)
                           .arg(year));
    }
}
}  // namespace

// Reads the month's register, works out the declaration if one is due, writes both and saves. Only
// the presence of quarter matters: it selects JPK_V7K, while the number written is worked out from
// the month, so month 8 gives (8 - 1) / 3 + 1 = 3 whatever was passed.
void JpkService::generate_jpk_v7m(int year, int month, const QString &filepath, std::optional<int> quarter,
                                  bool is_correction, std::optional<long long> previous_surplus) {
    check_period(year, month);
    const bool quarterly = quarter.has_value();
    const int q = (month - 1) / 3 + 1;
    const CompanyConfig company = jpk_company(session_);
    const QString office = jpk_tax_office_code(company);
    check_jpk_taxpayer(company);

    V7Register reg = build_v7_register(session_, year, month);
    const bool with_declaration = !quarterly || month % 3 == 0;
    std::optional<V7Declaration> declaration;
    if (with_declaration) {
        // A copy, so that summing the quarter leaves reg with the month's own figures, which
        // write_register puts in the file.
        std::map<QString, double> columns = reg.columns;
        if (quarterly) {
            // For month 6 this adds April and May to June's columns. The months stay within the
            // year, since a quarterly declaration month is at least 3.
            for (int m = month - 2; m < month; ++m) {
                // The temporary register lives for the whole loop because the range binds directly
                // to its columns member.
                for (const auto &[name, sum] : build_v7_register(session_, year, m).columns) columns[name] += sum;
            }
        }
        const int span = quarterly ? 3 : 1;
        // Steps back to the last month of the previous period: from March 2026 a quarterly file
        // looks at December 2025, a monthly one at February 2026.
        const QDate previous = QDate(year, month, 1).addMonths(-span);
        // A surplus given by the caller wins even when it is 0, as its presence is tested and not
        // its value; with none given and none stored, 0 is carried.
        const long long carried =
            previous_surplus ? *previous_surplus : declared_surplus(previous.year(), previous.month()).value_or(0);
        declaration = build_v7_declaration(columns, carried);
    }

    JpkDocumentWriter doc(quarterly ? kV7kNamespace : kV7mNamespace, kV7EtdNamespace);
    JpkNode root = doc.root();
    write_header(root, quarterly, year, month, is_correction, office);
    write_taxpayer(root, company);
    if (declaration) write_declaration(root, quarterly, q, *declaration);
    write_register(root, reg);
    // The register is let go while the file is checked.
    doc.save_validated(quarterly ? ksef::kJpkV7kSchema : ksef::kJpkV7mSchema, filepath, [&reg] { reg = V7Register(); });
    // Comes after the save, so a refused file leaves the stored surplus as it was. The callback
    // may have emptied reg by now, but the declaration is a separate object.
    if (declaration) remember_surplus(year, month, declaration->value(QStringLiteral("P_62")));
}

// The surpluses are one JSON object in the company row, keyed by period. Empty or malformed text
// parses to an empty object, and a missing key is not a number, so both end as nullopt.
std::optional<long long> JpkService::declared_surplus(int year, int month) {
    const auto company = session_.first<CompanyConfig>();
    if (!company) return std::nullopt;
    const QJsonObject stored = QJsonDocument::fromJson(company->jpk_declared_surplus.toUtf8()).object();
    const QJsonValue v = stored.value(period_key(year, month));
    if (!v.isDouble()) return std::nullopt;
    return static_cast<long long>(v.toDouble());
}

// Reads the whole object, adds or replaces this period's entry and writes it back, so the other
// periods are kept. Without a company row nothing is stored.
void JpkService::remember_surplus(int year, int month, long long surplus) {
    const auto company = session_.first<CompanyConfig>();
    if (!company) return;
    QJsonObject stored = QJsonDocument::fromJson(company->jpk_declared_surplus.toUtf8()).object();
    stored.insert(period_key(year, month), double(surplus));
    session_.exec(QStringLiteral("UPDATE company_config SET jpk_declared_surplus = ? WHERE id = ?"),
                  {QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)), company->id});
}

}  // namespace tarvalo
