#include "logic/money.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvalo {

namespace {
// Significant digits a double holds reliably; the extra places never go beyond them.
constexpr int kReliableDigits = 15;
constexpr int kMaxExtraPlaces = 6;

// The value as decimal text with `decimals` places, rounded as the law rounds. The
// C library first gives the nearest decimal with a few more places (where the
// binary noise disappears); the dropped part is then rounded half away from zero
// on that decimal text.
QString decimal_text(double value, int decimals) {
    char buf[512];
    if (!std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, "%f", value);
        return QString::fromLatin1(buf);
    }
    decimals = std::max(0, decimals);
    const double magnitude = std::fabs(value);
    const int whole_digits = magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int extra = std::clamp(kReliableDigits - whole_digits - decimals, 1, kMaxExtraPlaces);
    std::snprintf(buf, sizeof buf, "%.*f", decimals + extra, magnitude);
    std::string digits(buf);
    const std::size_t point = digits.find('.');
    const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    digits.resize(decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point);
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '.') continue;
            if (digits[i] != '9') { ++digits[i]; break; }
            digits[i] = '0';
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !zero) digits.insert(digits.begin(), '-');
    return QString::fromLatin1(digits.c_str());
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

double round_money(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    return std::strtod(decimal_text(value, decimals).toLatin1().constData(), nullptr);
}

long long round_to_whole(double value) {
    if (!std::isfinite(value)) return 0;
    return std::llround(round_money(value, 0));
}

QString format_money(double value, int decimals) {
    return decimal_text(value, decimals);
}

QString format_money_pl(double value, int decimals) {
    return group_thousands(decimal_text(value, decimals), QLatin1Char(' '), QLatin1Char(','));
}

QString format_money_grouped(double value, int decimals) {
    return group_thousands(decimal_text(value, decimals), QLatin1Char(','), QLatin1Char('.'));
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
    // Qt reads "nan" and "inf" as numbers; no amount is either.
    good = good && std::isfinite(v);
    if (ok) *ok = good;
    return good ? v : 0.0;
}

}  // namespace tarvalo
