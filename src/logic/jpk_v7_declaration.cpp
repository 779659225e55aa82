#include "logic/jpk_v7_declaration.h"

#include "logic/money.h"

#include <algorithm>

namespace tarvalo {

namespace {
// Positions that carry a register column of the same number.
const char *const kFromColumns[] = {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
                                    "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
                                    "32", "33", "34", "35", "36", "360"};
const char *const kPurchaseColumns[] = {"40", "41", "42", "43", "44", "45", "46", "47"};
// "Suma kwot z P_10, P_11, P_13, P_15, P_17, P_19, P_21, P_22, P_23, P_25, P_27, P_29, P_31"
const char *const kBaseSum[] = {"10", "11", "13", "15", "17", "19", "21", "22", "23", "25", "27", "29", "31"};
// "Suma kwot z P_16, P_18, P_20, P_24, P_26, P_28, P_30, P_32, P_33, P_34 pomniejszona o kwotę z P_35, P_36 i P_360"
const char *const kTaxSum[] = {"16", "18", "20", "24", "26", "28", "30", "32", "33", "34"};
const char *const kTaxLess[] = {"35", "36", "360"};
// "Suma kwot z P_39, P_41, P_43, P_44, P_45, P_46 i P_47"
const char *const kInputSum[] = {"39", "41", "43", "44", "45", "46", "47"};

QString p(const char *n) { return QStringLiteral("P_") + QString::fromLatin1(n); }
}  // namespace

long long V7Declaration::value(const QString &position) const {
    for (const auto &[name, v] : positions) {
        if (name == position) return v;
    }
    return 0;
}

V7Declaration build_v7_declaration(const std::map<QString, double> &columns, long long previous_surplus) {
    std::map<QString, long long> whole;
    auto take = [&](const char *n) {
        auto it = columns.find(QStringLiteral("K_") + QString::fromLatin1(n));
        if (it != columns.end()) whole[p(n)] = round_to_whole(it->second);
    };
    for (const char *n : kFromColumns) take(n);
    for (const char *n : kPurchaseColumns) take(n);
    if (previous_surplus > 0) whole[p("39")] = previous_surplus;

    auto total = [&](const auto &names) {
        long long s = 0;
        for (const char *n : names) s += whole.count(p(n)) ? whole[p(n)] : 0;
        return s;
    };
    const long long p37 = total(kBaseSum);
    const long long p38 = total(kTaxSum) - total(kTaxLess);
    const long long p48 = total(kInputSum);
    const long long p51 = std::max(p38 - p48, 0LL);
    const long long p53 = p51 > 0 ? 0 : std::max(p48 - p38, 0LL);

    V7Declaration d;
    for (const char *n : kFromColumns) {
        if (whole.count(p(n))) d.positions.emplace_back(p(n), whole[p(n)]);
    }
    d.positions.emplace_back(p("37"), p37);
    d.positions.emplace_back(p("38"), p38);
    if (whole.count(p("39"))) d.positions.emplace_back(p("39"), whole[p("39")]);
    for (const char *n : kPurchaseColumns) {
        if (whole.count(p(n))) d.positions.emplace_back(p(n), whole[p(n)]);
    }
    d.positions.emplace_back(p("48"), p48);
    d.positions.emplace_back(p("51"), p51);
    // P_62 is P_53 less a refund (P_54), which this program never claims.
    if (p53 > 0) d.positions.emplace_back(p("53"), p53);
    d.positions.emplace_back(p("62"), p53);
    return d;
}

}  // namespace tarvalo
