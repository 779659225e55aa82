/*
 * Maps VAT rate kinds to and from their stored codes, lists them with labels, derives a kind from
 * an old rate's name and value, and picks the FA(3) code. The tables are built on first use and
 * then shared read-only. The stored codes are tied to the enum by position, while the choices
 * carry their kind explicitly.
 */
#include "logic/rate_kind.h"

#include <cmath>
#include <vector>

namespace tarvalo {

namespace {
// The order must follow RateKind, since both conversions cast between enum value and index.
// Inserting a code in one place only would shift the meaning of those after it.
const QStringList &codes() {
    static const QStringList c{"TAXED", "ZERO_KR", "ZERO_WDT", "ZERO_EX", "ZW", "NP_I", "NP_II", "OO"};
    return c;
}
}  // namespace

QString rate_kind_code(RateKind kind) { return codes().value(static_cast<int>(kind)); }

// Surrounding spaces are ignored but case counts: " ZW " is found, "zw" is not.
std::optional<RateKind> rate_kind_from_code(const QString &code) {
    const int i = codes().indexOf(code.trimmed());
    if (i < 0) return std::nullopt;
    return static_cast<RateKind>(i);
}

const std::vector<RateKindChoice> &rate_kind_choices() {
    static const std::vector<RateKindChoice> c{
        {RateKind::TAXED, QStringLiteral("opodatkowana (stawka powyżej 0%)")},
        {RateKind::ZERO_KR, QStringLiteral("0% – dostawa w kraju")},
        {RateKind::ZERO_WDT, QStringLiteral("0% – wewnątrzwspólnotowa dostawa towarów (WDT)")},
        {RateKind::ZERO_EX, QStringLiteral("0% – eksport towarów")},
        {RateKind::ZW, QStringLiteral("zwolniona (zw)")},
        {RateKind::NP_I, QStringLiteral("niepodlegająca opodatkowaniu w kraju (np)")},
        {RateKind::NP_II, QStringLiteral("usługi z art. 100 ust. 1 pkt 4 (np. u p.)")},
        {RateKind::OO, QStringLiteral("odwrotne obciążenie (oo)")},
    };
    return c;
}

// The order of tests decides: a positive rate is TAXED whatever its name, and a PKWiU of "zw" wins
// over a name starting with "np".
RateKind legacy_rate_kind(const QString &name, double rate, const QString &pkwiu) {
    if (rate > 0.0) return RateKind::TAXED;
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("oo") || n == QStringLiteral("odwrotne obciążenie")) return RateKind::OO;
    if (n.contains(QLatin1String("zw")) || pkwiu.trimmed().compare(QLatin1String("zw"), Qt::CaseInsensitive) == 0)
        return RateKind::ZW;
    if (n.startsWith(QLatin1String("np"))) {
        // "np. u p." contains "u p" and gives NP_II; plain "np." gives NP_I.
        const bool services = n.contains(QLatin1String("u p")) || n.contains(QStringLiteral("usł")) ||
                              n == QLatin1String("np ii") || n == QLatin1String("np. ii");
        return services ? RateKind::NP_II : RateKind::NP_I;
    }
    if (n.contains(QLatin1String("wdt"))) return RateKind::ZERO_WDT;
    if (n.contains(QLatin1String("exp")) || n == QLatin1String("0 ex")) return RateKind::ZERO_EX;
    return RateKind::ZERO_KR;
}

QString fa3_rate_code(RateKind kind, double rate) {
    // Kinds other than TAXED return here, so their rate value is never looked at.
    switch (kind) {
    case RateKind::ZERO_KR: return QStringLiteral("0 KR");
    case RateKind::ZERO_WDT: return QStringLiteral("0 WDT");
    case RateKind::ZERO_EX: return QStringLiteral("0 EX");
    case RateKind::ZW: return QStringLiteral("zw");
    case RateKind::NP_I: return QStringLiteral("np I");
    case RateKind::NP_II: return QStringLiteral("np II");
    case RateKind::OO: return QStringLiteral("oo");
    case RateKind::TAXED: break;
    }
    // The schema lists the old and the special rates too; each keeps its own code.
    static const int exact[] = {23, 22, 8, 7, 5, 4, 3};
    // The tolerance, in percentage points, absorbs binary rounding of rate * 100 yet keeps
    // neighbours such as 22 and 23 apart.
    for (int r : exact) {
        if (std::fabs(rate * 100.0 - r) < 0.05) return QString::number(r);
    }
    // Reached only without a match above: 0.085 is 8.5, too far from 8 there, but within 0.01 of
    // 0.08 here, so it gives "8".
    if (std::fabs(rate - 0.08) < 0.01) return QStringLiteral("8");
    if (std::fabs(rate - 0.05) < 0.01) return QStringLiteral("5");
    return QStringLiteral("23");
}

}  // namespace tarvalo
