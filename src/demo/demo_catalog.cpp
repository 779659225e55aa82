/*
 * Holds the fixed tables of goods and services the demo data draws on, one catalogue for each kind
 * of taxpayer. Small builders make the lines: one fills the fields common to them, two others wrap
 * it to add a mark or a code. The builders for each kind assemble these into lists, and the public
 * accessor keeps the finished catalogues for the life of the program and hands out references to
 * them.
 */
#include "demo/demo_catalog.h"

namespace tarvalo::demo {

namespace {

// The rate's name and its value are passed separately because the value alone is ambiguous: "zw",
// "np." and "0% wdt" all carry 0.0. Both must be kept in step by hand, as with "8%" and 0.08.
CatalogLine line(const char *name, const char *unit, double price, const char *rate_name, double rate,
                 const char *gtu = "", std::optional<double> lump = std::nullopt) {
    CatalogLine l;
    // Names and units hold Polish letters, so the literals must reach this point as UTF-8; the gtu
    // codes are plain ASCII, for which Latin-1 is enough.
    l.name = QString::fromUtf8(name);
    l.unit = QString::fromUtf8(unit);
    l.net_price = price;
    l.vat_rate_name = QString::fromUtf8(rate_name);
    l.vat_rate = rate;
    l.gtu = QString::fromLatin1(gtu);
    l.lump_sum_rate = lump;
    // Derived from the unit by exact comparison: "godz." allows 1.5 hours, while "szt." and "usł."
    // stay whole. A new unit that may be split has to be added here, or its quantities count as
    // whole.
    l.fractional = l.unit == u"godz." || l.unit == u"mb." || l.unit == u"l" || l.unit == u"kWh" || l.unit == u"kg";
    return l;
}

// Takes the line by value and returns the changed copy, so it can wrap a line() call inside an
// initializer list.
CatalogLine subscription(CatalogLine l) {
    l.subscription = true;
    return l;
}

// Wraps a line in the same way as subscription(); lines not passed through it keep a null pkwiu.
CatalogLine with_pkwiu(CatalogLine l, const char *pkwiu) {
    l.pkwiu = QString::fromLatin1(pkwiu);
    return l;
}

// Returned by value: each caller gets its own list and may append to it without changing another
// catalogue.
std::vector<CatalogLine> common_purchases() {
    return {
        line("Energia elektryczna", "kWh", 0.95, "23%", 0.23),
        line("Najem lokalu użytkowego", "mies.", 3500.00, "23%", 0.23),
        line("Olej napędowy ON", "l", 5.69, "23%", 0.23),
        line("Abonament telefoniczny", "mies.", 79.00, "23%", 0.23),
        line("Dostęp do internetu", "mies.", 99.00, "23%", 0.23),
        line("Artykuły biurowe", "kpl", 148.50, "23%", 0.23),
        line("Usługa księgowa", "mies.", 650.00, "23%", 0.23),
        line("Książki fachowe", "szt.", 79.00, "5%", 0.05),
        line("Woda mineralna", "zgrz.", 14.90, "5%", 0.05),
        line("Usługa gastronomiczna", "usł.", 240.00, "8%", 0.08),
        line("Usługi pocztowe", "szt.", 11.50, "zw", 0.0),
    };
}

Catalog vat_payer() {
    Catalog c;
    c.domestic = {
        line("Laptop Lenovo ThinkPad E14", "szt.", 3899.00, "23%", 0.23, "GTU_06"),
        line("Monitor Dell 27\" P2723D", "szt.", 1149.00, "23%", 0.23, "GTU_06"),
        line("Drukarka laserowa HP LaserJet M209", "szt.", 899.00, "23%", 0.23, "GTU_06"),
        line("Toner HP 59A", "szt.", 389.00, "23%", 0.23),
        line("Kabel HDMI 2 m", "szt.", 29.90, "23%", 0.23),
        line("Mysz bezprzewodowa Logitech M185", "szt.", 79.00, "23%", 0.23),
        with_pkwiu(line("Usługa wdrożenia systemu", "godz.", 180.00, "23%", 0.23, "GTU_12"), "62.02.30.0"),
        line("Serwis komputerowy", "usł.", 250.00, "23%", 0.23),
        subscription(line("Abonament serwisowy IT", "mies.", 1200.00, "23%", 0.23, "GTU_12")),
        line("Licencja oprogramowania (roczna)", "szt.", 2400.00, "23%", 0.23),
        line("Projekt sieci komputerowej", "usł.", 4500.00, "23%", 0.23, "GTU_12"),
        line("Catering na szkolenie", "os.", 85.00, "8%", 0.08),
        with_pkwiu(line("Montaż okablowania w lokalu mieszkalnym", "usł.", 3200.00, "8%", 0.08), "43.21.10.1"),
        line("Książka „Administracja sieci w praktyce”", "szt.", 89.00, "5%", 0.05),
        line("Czasopismo „Informatyka Dziś”", "szt.", 24.00, "5%", 0.05),
        line("Szkolenie zawodowe z obsługi systemu", "os.", 1500.00, "zw", 0.0),
    };
    // The laptop and the monitor keep their domestic net prices, and only the rate differs: goods
    // take "0% wdt", services "np.".
    c.eu = {
        line("Laptop Lenovo ThinkPad E14", "szt.", 3899.00, "0% wdt", 0.0),
        line("Monitor Dell 27\" P2723D", "szt.", 1149.00, "0% wdt", 0.0),
        line("Usługa programistyczna", "godz.", 220.00, "np.", 0.0),
        line("Konsultacje techniczne (zdalne)", "godz.", 260.00, "np.", 0.0),
    };
    c.purchases = common_purchases();
    // Goods for resale are priced below their sales lines above: the laptop is bought at 3150 and
    // sold at 3899 net, the monitor at 890 and 1149. Keep that order when changing either price.
    c.purchases.push_back(line("Laptop Lenovo ThinkPad E14 (towar handlowy)", "szt.", 3150.00, "23%", 0.23, "GTU_06"));
    c.purchases.push_back(line("Monitor Dell 27\" (towar handlowy)", "szt.", 890.00, "23%", 0.23, "GTU_06"));
    c.eu_purchases = {line("Subskrypcja oprogramowania", "mies.", 210.00, "np.", 0.0),
                      line("Części zamienne do serwerów", "szt.", 640.00, "np.", 0.0)};
    return c;
}

Catalog lump_sum() {
    Catalog c;
    // Each sales line here carries a lump-sum rate as a fraction, so 0.085 means 8.5%. It is the
    // last argument of line(), which is why gtu is spelled out before it.
    c.domestic = {
        with_pkwiu(line("Usługa programistyczna", "godz.", 160.00, "23%", 0.23, "", 0.12), "62.01.11.0"),
        line("Konsultacje IT", "godz.", 200.00, "23%", 0.23, "", 0.12),
        subscription(line("Utrzymanie serwisu internetowego", "mies.", 900.00, "23%", 0.23, "", 0.12)),
        line("Najem sprzętu komputerowego", "mies.", 350.00, "23%", 0.23, "", 0.085),
        line("Sprzedaż używanego laptopa", "szt.", 1600.00, "23%", 0.23, "GTU_06", 0.03),
        line("E-book „Programowanie w C++”", "szt.", 59.00, "5%", 0.05, "", 0.03),
        line("Catering na warsztaty", "os.", 70.00, "8%", 0.08, "", 0.03),
        line("Szkolenie z programowania", "os.", 1200.00, "zw", 0.0, "", 0.085),
    };
    c.eu = {line("Usługa programistyczna", "godz.", 180.00, "np.", 0.0, "", 0.12),
            line("Konsultacje IT", "godz.", 220.00, "np.", 0.0, "", 0.12)};
    c.purchases = common_purchases();
    c.eu_purchases = {line("Subskrypcja oprogramowania", "mies.", 120.00, "np.", 0.0)};
    return c;
}

// The EU lists stay empty, which matches write_demo_data(): it makes no EU firms or EU suppliers
// for this kind.
Catalog exempt() {
    Catalog c;
    c.domestic = {
        line("Szycie sukienki na miarę", "usł.", 450.00, "zw", 0.0),
        line("Skrócenie spodni", "usł.", 35.00, "zw", 0.0),
        line("Wymiana zamka w kurtce", "usł.", 60.00, "zw", 0.0),
        line("Przeróbka marynarki", "usł.", 120.00, "zw", 0.0),
        line("Szycie zasłon", "mb.", 40.00, "zw", 0.0),
        line("Naprawa odzieży", "usł.", 25.00, "zw", 0.0),
        line("Guziki ozdobne", "kpl", 15.00, "zw", 0.0),
    };
    // A separate list replaces common_purchases(), with smaller running costs: rent is 1400
    // instead of 3500. Purchases still bear VAT, although the sales above are all "zw".
    c.purchases = {
        line("Tkanina wełniana", "mb.", 48.00, "23%", 0.23),
        line("Nici i akcesoria krawieckie", "kpl", 36.00, "23%", 0.23),
        line("Serwis maszyny do szycia", "usł.", 180.00, "23%", 0.23),
        line("Energia elektryczna", "kWh", 0.95, "23%", 0.23),
        line("Najem lokalu użytkowego", "mies.", 1400.00, "23%", 0.23),
        line("Abonament telefoniczny", "mies.", 49.00, "23%", 0.23),
    };
    return c;
}

}  // namespace

// The first call builds all three catalogues, whichever kind is asked for; later calls only pick
// one. Initialization of function-local statics is thread-safe, and the references stay valid
// until the program ends.
const Catalog &demo_catalog(CompanyKind kind) {
    static const Catalog v = vat_payer();
    static const Catalog l = lump_sum();
    static const Catalog e = exempt();
    switch (kind) {
        case CompanyKind::VatPayer: return v;
        case CompanyKind::LumpSum: return l;
        case CompanyKind::Exempt: return e;
    }
    // Reached only by a value outside the three enumerators.
    return v;
}

}  // namespace tarvalo::demo
