#include "demo/demo_parties.h"

#include "logic/bank_account.h"
#include "logic/eu_countries.h"

#include <QDate>
#include <QStringList>

namespace tarvalo::demo {

namespace {

// Returned as text, so leading zeros survive and the length is exactly count.
QString digits(DemoRandom &r, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += QChar(u'0' + r.between(0, 9));
    return out;
}

int digit(const QString &s, int i) { return s.at(i).digitValue(); }

// Three digits each, as polish_nip adds six more and then runs its nine weights over the result.
const QStringList &tax_office_prefixes() {
    static const QStringList v{"526", "527", "677", "679", "675", "779", "778", "894", "898", "951",
                               "113", "521", "583", "584", "945", "944", "725", "727", "813", "852"};
    return v;
}

// Describes the postal codes a city may get. A one-digit postal_prefix leaves the second digit to
// be drawn by polish_place; first and last are both included, and equal values give the city a
// single code.
struct City {
    const char *name;
    const char *postal_prefix;  // two digits
    int first, last;            // range of the last three digits
};

const std::vector<City> &cities() {
    static const std::vector<City> v{
        {"Warszawa", "0", 1, 999},      {"Kraków", "3", 0, 199},       {"Wrocław", "5", 0, 450},
        {"Poznań", "6", 0, 199},        {"Gdańsk", "80", 8, 890},      {"Łódź", "9", 0, 450},
        {"Lublin", "20", 1, 999},       {"Katowice", "40", 1, 999},    {"Szczecin", "7", 0, 199},
        {"Bydgoszcz", "85", 1, 999},    {"Białystok", "15", 1, 999},   {"Rzeszów", "35", 1, 999},
        {"Kielce", "25", 1, 999},       {"Olsztyn", "10", 1, 999},     {"Opole", "45", 1, 999},
        {"Toruń", "87", 100, 199},      {"Gliwice", "44", 100, 199},   {"Tarnów", "33", 100, 199},
        {"Nowy Sącz", "33", 300, 399},  {"Zakopane", "34", 500, 500},  {"Gdynia", "81", 1, 599},
        {"Częstochowa", "42", 200, 299}, {"Radom", "26", 600, 699},    {"Płock", "09", 400, 499},
        {"Elbląg", "82", 300, 399},     {"Wadowice", "34", 100, 100}, {"Zielona Góra", "65", 1, 999},
        {"Koszalin", "75", 1, 999},     {"Legnica", "59", 220, 220},  {"Siedlce", "08", 110, 110},
    };
    return v;
}

const QStringList &streets() {
    static const QStringList v{
        "ul. Długa", "ul. Mickiewicza", "ul. Kościuszki", "al. Jana Pawła II", "ul. Polna", "ul. Leśna",
        "ul. Słoneczna", "ul. Krótka", "ul. Szkolna", "ul. Ogrodowa", "ul. Lipowa", "ul. Sienkiewicza",
        "ul. Piłsudskiego", "ul. Kolejowa", "ul. Zielona", "ul. Wiśniowa", "ul. Brzozowa", "ul. Kwiatowa",
        "ul. Łąkowa", "ul. Reymonta", "ul. Żeromskiego", "ul. Konopnickiej", "ul. Orzeszkowej",
        "ul. Wyspiańskiego", "ul. Chopina", "ul. 3 Maja", "ul. Grunwaldzka", "ul. Marszałkowska",
        "ul. Floriańska", "ul. Piotrkowska", "ul. Świętokrzyska", "ul. Wojska Polskiego", "al. Niepodległości",
        "ul. Przemysłowa", "ul. Fabryczna", "ul. Handlowa", "ul. Rzemieślnicza", "os. Tysiąclecia",
        "ul. Księcia Józefa", "ul. Bohaterów Westerplatte", "pl. Wolności", "ul. Źródlana"};
    return v;
}

struct Name {
    const char *first;
    const char *last;
};

const std::vector<Name> &people() {
    static const std::vector<Name> v{
        {"Anna", "Nowak"},          {"Piotr", "Kowalski"},      {"Katarzyna", "Wiśniewska"}, {"Tomasz", "Wójcik"},
        {"Małgorzata", "Kowalczyk"}, {"Paweł", "Kamiński"},     {"Agnieszka", "Lewandowska"}, {"Michał", "Zieliński"},
        {"Barbara", "Szymańska"},   {"Krzysztof", "Woźniak"},   {"Ewa", "Dąbrowska"},        {"Andrzej", "Kozłowski"},
        {"Magdalena", "Jankowska"}, {"Jan", "Mazur"},           {"Joanna", "Kwiatkowska"},   {"Marcin", "Krawczyk"},
        {"Zofia", "Piotrowska"},    {"Grzegorz", "Grabowski"},  {"Monika", "Nowakowska"},    {"Łukasz", "Pawłowski"},
        {"Dorota", "Michalska"},    {"Jakub", "Nowicki"},       {"Aleksandra", "Adamczyk"},  {"Stanisław", "Dudek"},
        {"Elżbieta", "Zając"},      {"Wojciech", "Wieczorek"},  {"Beata", "Jabłońska"},      {"Mateusz", "Król"},
        {"Jadwiga", "Majewska"},    {"Rafał", "Olszewski"},     {"Halina", "Jaworska"},      {"Adam", "Wróbel"},
        {"Urszula", "Malinowska"},  {"Dariusz", "Pawlak"},      {"Grażyna", "Witkowska"},    {"Sławomir", "Walczak"},
        {"Iwona", "Stępień"},       {"Zbigniew", "Górski"},     {"Renata", "Rutkowska"},     {"Bartłomiej", "Sikora"},
    };
    return v;
}

const QStringList &firm_stems() {
    static const QStringList v{"Bud", "Tech", "Agro", "Pol", "Drew", "Elektro", "Trans", "Info", "Med", "Eko",
                               "Stal", "Gastro", "Auto", "Term", "Hydro", "Kom", "Metal", "Graf", "Optima", "Prim"};
    return v;
}

const QStringList &firm_endings() {
    static const QStringList v{"max", "pol", "ex", "bud", "tech", "net", "met", "rol", "trans", "serwis", "plast",
                               "soft", "mar", "land"};
    return v;
}

const QStringList &trades() {
    static const QStringList v{"Handlowo-Usługowe", "Produkcyjno-Handlowe", "Usługowo-Handlowe", "Budowlane",
                               "Transportowe", "Informatyczne", "Gastronomiczne", "Remontowe"};
    return v;
}

QString pick_text(DemoRandom &r, const QStringList &list) { return list.at(r.between(0, int(list.size()) - 1)); }

// Joins one of 20 stems to one of 14 endings, such as Budmax. With 280 combinations, words repeat
// in a larger set of firms, so a name can't serve as a key.
QString firm_word(DemoRandom &r) { return pick_text(r, firm_stems()) + pick_text(r, firm_endings()); }

QString firm_name(DemoRandom &r) {
    // Drawn before the switch because four of the seven forms use it; the others ignore it.
    const Name &n = r.pick(people());
    switch (r.between(0, 6)) {
        case 0: return QStringLiteral("%1 Sp. z o.o.").arg(firm_word(r));
        case 1: return QStringLiteral("%1 S.A.").arg(firm_word(r));
        case 2: return QStringLiteral("P.H.U. %1 %2 %3").arg(firm_word(r), QString::fromUtf8(n.first), QString::fromUtf8(n.last));
        case 3: return QStringLiteral("Przedsiębiorstwo %1 %2 Sp. z o.o.").arg(pick_text(r, trades()), firm_word(r));
        case 4: {
            // A second, independent draw, so both partners may carry the same surname.
            const Name &m = r.pick(people());
            return QStringLiteral("%1 i %2 s.c.").arg(QString::fromUtf8(n.last), QString::fromUtf8(m.last));
        }
        case 5: return QStringLiteral("%1 %2 Sp. k.").arg(firm_word(r), QString::fromUtf8(n.last));
        default: return QStringLiteral("Zakład %1 %2 %3").arg(pick_text(r, trades()), QString::fromUtf8(n.first), QString::fromUtf8(n.last));
    }
}

// code, postal_code and vat_tail are read as Latin-1 in eu_firm and the other texts as UTF-8, so
// accented letters belong only in name, street and city.
struct EuFirm {
    const char *code;
    const char *name;
    const char *street;
    const char *postal_code;
    const char *city;
    int vat_digits;       // digits of the VAT number after the country code
    const char *vat_tail;  // fixed text after them (NL "B01"), or ""
};

const std::vector<EuFirm> &eu_firms() {
    static const std::vector<EuFirm> v{
        {"DE", "Müller Handels GmbH", "Friedrichstraße 43", "10117", "Berlin", 9, ""},
        {"DE", "Schneider Maschinenbau AG", "Industriestraße 7", "70565", "Stuttgart", 9, ""},
        {"DE", "Becker Logistik GmbH", "Hafenweg 12", "20457", "Hamburg", 9, ""},
        {"CZ", "Novák Technik s.r.o.", "Vinohradská 112", "130 00", "Praha", 8, ""},
        {"SK", "Horváth Trade s.r.o.", "Obchodná 21", "811 06", "Bratislava", 10, ""},
        {"FR", "Dupont Distribution SARL", "Rue de Rivoli 88", "75004", "Paris", 11, ""},
        {"NL", "Van Dijk Import B.V.", "Keizersgracht 150", "1015 CX", "Amsterdam", 9, "B01"},
        {"IT", "Rossi Forniture S.r.l.", "Via Torino 45", "20123", "Milano", 11, ""},
        {"AT", "Gruber Bau GmbH", "Mariahilfer Straße 30", "1070", "Wien", 8, ""},
        {"LT", "Kazlauskas UAB", "Gedimino pr. 9", "01103", "Vilnius", 9, ""},
        {"ES", "García Suministros S.L.", "Calle de Alcalá 120", "28009", "Madrid", 8, "Z"},
        {"SE", "Lindqvist Design AB", "Drottninggatan 55", "111 21", "Stockholm", 10, "01"},
    };
    return v;
}

}  // namespace

QString polish_nip(DemoRandom &r) {
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    // A remainder of 10 has no single check digit, so such a body is thrown away and a new one
    // drawn. Body 526123456 has the weighted sum 194, and 194 % 11 = 7 becomes the tenth digit.
    for (;;) {
        const QString body = pick_text(r, tax_office_prefixes()) + digits(r, 6);
        int sum = 0;
        for (int i = 0; i < 9; ++i) sum += weights[i] * digit(body, i);
        const int check = sum % 11;
        if (check != 10) return body + QString::number(check);
    }
}

QString polish_regon(DemoRandom &r) {
    static const int weights[] = {8, 9, 2, 3, 4, 5, 6, 7};
    // The first digit is drawn from 1 to 9 and the other seven freely, which gives the eight
    // digits the weights expect.
    const QString body = QString::number(r.between(1, 9)) + digits(r, 7);
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += weights[i] * digit(body, i);
    // Here a remainder of 10 becomes 0, so no redraw is needed as in polish_nip. Body 12345678
    // sums to 192, and 192 % 11 = 5.
    return body + QString::number(sum % 11 % 10);
}

QString polish_account(DemoRandom &r) {
    static const QStringList banks{"1020", "1050", "1140", "1090", "1240", "1160", "2490", "1870"};
    static const int weights[] = {3, 9, 7, 1, 3, 9, 7};
    QString routing = pick_text(r, banks) + digits(r, 3);
    int sum = 0;
    for (int i = 0; i < 7; ++i) sum += weights[i] * digit(routing, i);
    // The outer modulo turns 10 into 0 when the sum already ends in zero. Routing 1020000 sums to
    // 17, so the eighth digit is 3.
    routing += QString::number((10 - sum % 10) % 10);
    const QString bban = routing + digits(r, 16);
    // IBAN check digits: BBAN, then "PL00" as digits (P=25, L=21), modulo 97.
    int mod = 0;
    // The number has 30 digits and fits no built-in integer, so the remainder is carried along
    // digit by digit and never grows past 969 on the way.
    for (QChar c : bban + QStringLiteral("252100")) mod = (mod * 10 + c.digitValue()) % 97;
    // 98 - mod lies between 2 and 98, so it is padded to two digits: a remainder of 90 gives 08.
    // The result is the 26 digits without the country letters.
    return format_bank_account(QStringLiteral("%1").arg(98 - mod, 2, 10, QLatin1Char('0')) + bban);
}

PolishPlace polish_place(DemoRandom &r) {
    const City &c = r.pick(cities());
    QString prefix = QString::fromLatin1(c.postal_prefix);
    // Spreads the larger cities over several postal areas: prefix 0 with a drawn 4 and a tail of
    // 37 gives 04-037.
    if (prefix.size() == 1) prefix += QString::number(r.between(0, 9));
    const int tail = r.between(c.first, c.last);
    PolishPlace p;
    p.city = QString::fromUtf8(c.name);
    // The tail is padded to three digits, as a range may start below 100.
    p.postal_code = QStringLiteral("%1-%2").arg(prefix).arg(tail, 3, 10, QLatin1Char('0'));
    p.street_address = QStringLiteral("%1 %2").arg(pick_text(r, streets())).arg(r.between(1, 180));
    if (r.chance(0.35)) p.street_address += QStringLiteral("/%1").arg(r.between(1, 40));
    return p;
}

// Leaves country and country_code at the defaults of Contractor. The invoice writer compares
// country_code with PL for split payment, so a change of that default would reach it.
Contractor polish_firm(DemoRandom &r) {
    Contractor c;
    c.name = firm_name(r);
    c.nip = polish_nip(r);
    c.regon = polish_regon(r);
    const PolishPlace p = polish_place(r);
    c.address = p.street_address;
    c.city = p.city;
    c.postal_code = p.postal_code;
    // The ranges keep each group at three digits without padding.
    c.phone = QStringLiteral("+48 %1 %2 %3").arg(r.between(500, 799)).arg(r.between(100, 999)).arg(r.between(100, 999));
    // Uses the first word of the name in lower case without dots, so a name starting with P.H.U.
    // gives phu.
    c.email = QStringLiteral("biuro@%1.pl").arg(c.name.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('.')));
    c.is_vat_payer = !r.chance(0.08);
    // Must agree with is_vat_payer, so it is derived from it and not drawn separately.
    c.mf_status = c.is_vat_payer ? QStringLiteral("Czynny") : QStringLiteral("Zwolniony");
    return c;
}

Contractor polish_person(DemoRandom &r) {
    const Name &n = r.pick(people());
    Contractor c;
    c.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(n.first), QString::fromUtf8(n.last));
    const PolishPlace p = polish_place(r);
    c.address = p.street_address;
    c.city = p.city;
    c.postal_code = p.postal_code;
    // The invoice writer reads this flag to keep split payment off sales to private persons.
    c.is_person = true;
    c.is_vat_payer = false;
    c.nip = QString();  // a private person has none
    return c;
}

// Picks from a dozen fixed firms, so a longer list of contractors holds the same name more than
// once, with a different VAT number each time.
Contractor eu_firm(DemoRandom &r) {
    const EuFirm &f = r.pick(eu_firms());
    Contractor c;
    c.name = QString::fromUtf8(f.name);
    c.country_code = QString::fromLatin1(f.code);
    c.country = eu_country_name(c.country_code);
    // Holds the part after the country code, which stays in country_code. An NL firm gets nine
    // digits and B01. The digits are random and carry no national check digit.
    c.nip = digits(r, f.vat_digits) + QString::fromLatin1(f.vat_tail);
    c.address = QString::fromUtf8(f.street);
    c.postal_code = QString::fromLatin1(f.postal_code);
    c.city = QString::fromUtf8(f.city);
    c.is_vat_payer = true;
    // Needed for reverse charge: the invoice writer sets it only when the buyer or supplier has
    // this flag and a line is rated np.
    c.is_vat_ue = true;
    c.email = QStringLiteral("office@%1.eu").arg(c.name.section(QLatin1Char(' '), 0, 0).toLower());
    return c;
}

CompanyConfig demo_company(CompanyKind kind, DemoRandom &r, const QDate &activity_start) {
    CompanyConfig c;
    c.nip = polish_nip(r);
    c.regon = polish_regon(r);
    c.address = QStringLiteral("ul. Rynek Główny 17/3");
    c.city = QStringLiteral("Kraków");
    c.postal_code = QStringLiteral("31-008");
    c.bank_account = polish_account(r);
    c.bank_name = QStringLiteral("PKO Bank Polski S.A.");
    c.swift_code = QStringLiteral("BPKOPLPW");
    c.email = QStringLiteral("faktury@example.pl");
    c.phone_number = QStringLiteral("+48 12 345 67 89");
    c.tax_office_code = QStringLiteral("1207");
    c.voivodeship = QStringLiteral("małopolskie");
    c.county = QStringLiteral("Kraków");
    c.default_place_of_issue = c.city;
    c.activity_start_date = QDateTime(activity_start, QTime(0, 0));
    c.vat_settlement_method = QStringLiteral("MONTHLY");
    switch (kind) {
        case CompanyKind::VatPayer:
            c.company_name = QStringLiteral("Krakowskie Centrum Techniki Sp. z o.o.");
            c.krs = QStringLiteral("0000%1").arg(r.between(100000, 999999));
            c.bdo = QString::number(r.between(100000000, 999999999));
            c.share_capital = QStringLiteral("50 000,00 zł");
            c.court_info = QStringLiteral("Sąd Rejonowy dla Krakowa-Śródmieścia w Krakowie, XI Wydział Gospodarczy KRS");
            c.default_tax_system = TaxSystem::VAT;
            c.taxation_form = TaxationForm::LINEAR;
            c.is_vat_payer = true;
            // Cash method from the last year on: the invoices of that year carry it;
            // a cash-method taxpayer files quarterly (art. 99 ust. 3).
            c.is_cash_method = true;
            c.vat_settlement_method = QStringLiteral("QUARTERLY");
            break;
        case CompanyKind::LumpSum:
            c.company_name = QStringLiteral("Tomasz Wójcik Usługi Informatyczne");
            c.is_natural_person = true;
            c.first_name = QStringLiteral("Tomasz");
            c.last_name = QStringLiteral("Wójcik");
            c.date_of_birth = QDateTime(QDate(1984, 5, 17), QTime(0, 0));
            c.default_tax_system = TaxSystem::RYCZALT;
            c.taxation_form = TaxationForm::RYCZALT;
            c.default_lump_sum_rate = 0.12;
            c.is_vat_payer = true;
            break;
        case CompanyKind::Exempt:
            c.company_name = QStringLiteral("Pracownia Krawiecka Anna Nowak");
            c.is_natural_person = true;
            c.first_name = QStringLiteral("Anna");
            c.last_name = QStringLiteral("Nowak");
            c.date_of_birth = QDateTime(QDate(1979, 9, 3), QTime(0, 0));
            c.default_tax_system = TaxSystem::ZWOLNIONY;
            c.taxation_form = TaxationForm::SCALE;
            c.is_vat_payer = false;
            c.vat_exemption_basis_type = QStringLiteral("USTAWA");
            c.vat_exemption_basis = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
            break;
    }
    return c;
}

}  // namespace tarvalo::demo
