#pragma once
// What a VAT rate is in law, apart from its label: taxed at its value, one of
// the kinds at 0 % (in the country, intra-Community supply, export), exempt,
// outside the country (and of that the services of art. 100 ust. 1 pkt 4), or
// reverse charge. Stored with the rate and with every invoice line as issued;
// FA(3), the page and JPK read the kind, never the rate's name.
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvalo {

enum class RateKind { TAXED, ZERO_KR, ZERO_WDT, ZERO_EX, ZW, NP_I, NP_II, OO };

// The stored code of a kind ("TAXED", "ZERO_KR", ...) and back; nullopt for an
// empty or unknown code.
QString rate_kind_code(RateKind kind);
std::optional<RateKind> rate_kind_from_code(const QString &code);

// Every kind in the order the settings offer them, with its Polish label.
struct RateKindChoice {
    RateKind kind;
    QString label;
};
const std::vector<RateKindChoice> &rate_kind_choices();

// The kind a rate stored before kinds existed had by its name and value: any
// value above 0 is taxed; at 0 the seeded and customary names ("0% wdt",
// "0% exp", "zw", "oo", "odwrotne obciążenie", "np.", "np. u p.", "np. usł.")
// say which kind; any other 0 % rate is one in the country. A line whose PKWiU
// field reads "zw" was exempt. Used once, by the upgrade, and for a line that
// still has no kind.
RateKind legacy_rate_kind(const QString &name, double rate, const QString &pkwiu = {});

// The FA(3) P_12 of a line of that kind and rate value ("23", "8", "0 KR",
// "0 WDT", "0 EX", "zw", "np I", "np II", "oo").
QString fa3_rate_code(RateKind kind, double rate);

}  // namespace tarvalo
