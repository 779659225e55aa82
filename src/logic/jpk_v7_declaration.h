#pragma once
// The VAT-7 / VAT-7K declaration of a period, from the sums of its register
// columns: each P_n is the period's K_n in whole złoty, the totals are the
// sums the form's positions name.
#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace tarvalo {

struct V7Declaration {
    std::vector<std::pair<QString, long long>> positions;  // in the form's order, P_10 .. P_62
    long long value(const QString &position) const;        // 0 when not written
};

// `columns`: the period's register column sums ("K_19" -> 1000.00);
// `previous_surplus`: P_62 of the previous declaration (P_39), 0 when none.
V7Declaration build_v7_declaration(const std::map<QString, double> &columns, long long previous_surplus);

}  // namespace tarvalo
