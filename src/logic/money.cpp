#include "logic/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvalo {

namespace {
// glibc's printf converts the exact binary value and breaks exact ties to even,
// which is precisely the rounding the program promises.
QString printf_fixed(double value, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    QString s = QString::fromLatin1(buf);
    if (s.startsWith(QLatin1Char('-'))) {
        bool all_zero = true;
        for (int i = 1; i < s.size(); ++i) {
            if (s[i] != QLatin1Char('0') && s[i] != QLatin1Char('.')) { all_zero = false; break; }
        }
        if (all_zero) s.remove(0, 1);
    }
    return s;
}

// "1234567.50" -> whole part grouped by threes with `group`, `point` before the fraction.
QString group_thousands(QString s, QChar group, QChar point) {
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative) s.remove(0, 1);
    const int dot = s.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += group;
        grouped += whole[i];
    }
    QString out = negative ? QStringLiteral("-") + grouped : grouped;
    if (!frac.isEmpty()) out += point + frac;
    return out;
}
}  // namespace

double round_half_even(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    return std::strtod(printf_fixed(value, decimals).toLatin1().constData(), nullptr);
}

long long round_to_whole(double value) {
    if (!std::isfinite(value)) return 0;
    return std::llround(round_half_even(value, 0));
}

QString format_money(double value, int decimals) {
    return printf_fixed(value, decimals);
}

QString format_money_pl(double value, int decimals) {
    return group_thousands(printf_fixed(value, decimals), QLatin1Char(' '), QLatin1Char(','));
}

QString format_money_grouped(double value, int decimals) {
    return group_thousands(printf_fixed(value, decimals), QLatin1Char(','), QLatin1Char('.'));
}

double parse_amount(const QString &text, bool *ok) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) {
        if (ok) *ok = true;
        return 0.0;
    }
    bool good = false;
    double v = t.toDouble(&good);
    if (ok) *ok = good;
    return good ? v : 0.0;
}

}  // namespace tarvalo
