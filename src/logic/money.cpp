#include "logic/money.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace tarvalo {

namespace {
// Significant digits a double holds reliably; the extra places never go beyond them.
constexpr int kReliableDigits = 15;
constexpr int kMaxExtraPlaces = 6;

// The places beyond those shown at which the value is taken to its nearest decimal.
int extra_places(int whole_digits, int decimals) {
    return std::clamp(kReliableDigits - whole_digits - decimals, 1, kMaxExtraPlaces);
}

constexpr std::uint64_t kPow10[] = {1ULL,
                                    10ULL,
                                    100ULL,
                                    1000ULL,
                                    10000ULL,
                                    100000ULL,
                                    1000000ULL,
                                    10000000ULL,
                                    100000000ULL,
                                    1000000000ULL,
                                    10000000000ULL,
                                    100000000000ULL,
                                    1000000000000ULL,
                                    10000000000000ULL,
                                    100000000000000ULL,
                                    1000000000000000ULL,
                                    10000000000000000ULL,
                                    100000000000000000ULL,
                                    1000000000000000000ULL,
                                    10000000000000000000ULL};
constexpr int kMaxPlaces = 19;  // 10^19 is the last power of ten below 2^64

constexpr std::uint64_t pow5(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 5;
    return p;
}

// Digits before the point (at least 1), as floor(log10) counts them. Away from a
// power of ten the table answers; right at one the logarithm itself decides,
// since it is what has always decided there.
int whole_digits_of(double magnitude) {
    if (magnitude < 1.0) return 1;
    int k = 1;  // magnitude < 1e15 here
    while (magnitude >= static_cast<double>(kPow10[k])) ++k;
    const double low = static_cast<double>(kPow10[k - 1]);
    const double high = static_cast<double>(kPow10[k]);
    constexpr double kNear = 1e-12;
    if (magnitude - low < low * kNear || high - magnitude < high * kNear)
        return static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    return k;
}

// A value rounded as the law rounds: sign and units of 10^-decimals.
struct Rounded {
    bool negative;
    std::uint64_t units;
};

// The rounding in whole-number arithmetic on the double's exact binary value:
// its nearest decimal with `decimals + extra` places (ties to even, as a correctly
// rounding conversion gives it), then the dropped places half away from zero.
// False where the numbers do not fit 64 bits; the text path then decides.
bool round_exact(double value, int decimals, Rounded &out) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e15) || decimals > kMaxPlaces) return false;
    const int extra = extra_places(whole_digits_of(magnitude), decimals);
    const int places = decimals + extra;
    if (places > kMaxPlaces) return false;

    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (1ULL << 52);
    const int exponent = (biased == 0 ? 1 : biased) - 1075;  // magnitude = mantissa * 2^exponent

    // magnitude * 10^places = mantissa * 5^places * 2^(exponent + places)
    static constexpr std::uint64_t kPow5[] = {pow5(0),  pow5(1),  pow5(2),  pow5(3),  pow5(4),
                                              pow5(5),  pow5(6),  pow5(7),  pow5(8),  pow5(9),
                                              pow5(10), pow5(11), pow5(12), pow5(13), pow5(14),
                                              pow5(15), pow5(16), pow5(17), pow5(18), pow5(19)};
    using u128 = unsigned __int128;
    const u128 scaled = static_cast<u128>(mantissa) * kPow5[places];
    const int shift = exponent + places;
    std::uint64_t n = 0;
    if (shift >= 0) {
        if (shift >= 64 || scaled > (u128(~0ULL) >> shift)) return false;
        n = static_cast<std::uint64_t>(scaled) << shift;
    } else if (-shift < 128) {
        const int right = -shift;
        const u128 whole = scaled >> right;
        if (whole >= u128(~0ULL)) return false;
        n = static_cast<std::uint64_t>(whole);
        const u128 rest = scaled - (whole << right);
        const u128 half = u128(1) << (right - 1);
        if (rest > half || (rest == half && (n & 1))) ++n;
    }  // else far below half a unit of the last place: 0
    const std::uint64_t dropped = n % kPow10[extra];
    std::uint64_t units = n / kPow10[extra];
    if (dropped >= 5 * kPow10[extra - 1]) ++units;
    out = {value < 0 && units != 0, units};
    return true;
}

// Writes `r` with `decimals` places into `out`, returning the length.
int write_rounded(const Rounded &r, int decimals, char *out) {
    char digits[24];
    int len = 0;
    std::uint64_t u = r.units;
    do {
        digits[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (len < decimals + 1) digits[len++] = '0';  // "0.05": a whole part of 0
    int pos = 0;
    if (r.negative) out[pos++] = '-';
    for (int i = len - 1; i >= 0; --i) {
        if (i == decimals - 1) out[pos++] = '.';
        out[pos++] = digits[i];
    }
    return pos;
}

// The value as decimal text with `decimals` places, rounded as the law rounds, by
// the C library's conversion: the nearest decimal with a few more places (where the
// binary noise disappears), then the dropped part half away from zero on that text.
// For what whole-number arithmetic cannot hold: huge values, very many places.
std::string decimal_text_by_printf(double value, int decimals) {
    char buf[512];
    if (!std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, "%f", value);
        return buf;
    }
    const double magnitude = std::fabs(value);
    const int whole_digits = magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int extra = extra_places(whole_digits, decimals);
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
    return digits;
}

QString decimal_text(double value, int decimals) {
    const MoneyText t = money_text(value, decimals);
    return QString::fromLatin1(t.data, t.size);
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

MoneyText money_text(double value, int decimals) {
    decimals = std::max(0, decimals);
    MoneyText t;
    Rounded r;
    if (std::isfinite(value) && round_exact(value, decimals, r)) {
        t.size = write_rounded(r, decimals, t.data);
    } else {
        const std::string s = decimal_text_by_printf(value, decimals);
        t.size = static_cast<int>(std::min(s.size(), sizeof t.data));
        std::memcpy(t.data, s.data(), static_cast<std::size_t>(t.size));
    }
    return t;
}

MoneyText exact_text(double value, int max_places, int min_places) {
    MoneyText t = money_text(value, max_places);
    const std::string_view view = t.view();
    const std::size_t point = view.find('.');
    if (point == std::string_view::npos) return t;
    const int keep = static_cast<int>(point) + 1 + std::max(0, min_places);
    while (t.size > keep && t.data[t.size - 1] == '0') --t.size;
    if (t.size == static_cast<int>(point) + 1) --t.size;  // no places left: no point either
    return t;
}

QString format_exact(double value, int max_places, int min_places) {
    const MoneyText t = exact_text(value, max_places, min_places);
    return QString::fromLatin1(t.data, t.size);
}

double round_money(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    decimals = std::max(0, decimals);
    Rounded r;
    // Both exact below 2^53 and 10^22, so the one division is the nearest double
    // to the decimal, which is what reading its text gives.
    if (round_exact(value, decimals, r) && r.units <= (1ULL << 53)) {
        const double v = static_cast<double>(r.units) / static_cast<double>(kPow10[decimals]);
        return r.negative ? -v : v;
    }
    const MoneyText t = money_text(value, decimals);
    return std::strtod(std::string(t.data, static_cast<std::size_t>(t.size)).c_str(), nullptr);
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

QString format_amount_pl(double value, const QString &currency) {
    const QString code = currency.trimmed().toUpper();
    const QString unit = code.isEmpty() || code == QLatin1String("PLN") ? QStringLiteral("zł") : code;
    return format_money_pl(value) + QLatin1Char(' ') + unit;
}

QString format_money_grouped(double value, int decimals) {
    return group_thousands(decimal_text(value, decimals), QLatin1Char(','), QLatin1Char('.'));
}

std::optional<qint64> scaled_units(double value, int decimals) {
    if (!std::isfinite(value)) return std::nullopt;
    decimals = std::clamp(decimals, 0, kMaxPlaces);
    Rounded r;
    if (round_exact(value, decimals, r)) {
        if (r.units > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        const qint64 units = static_cast<qint64>(r.units);
        return r.negative ? -units : units;
    }
    // Past 64 bits in the exact path: the printed digits, when they still fit.
    const MoneyText t = money_text(value, decimals);
    std::string digits(t.data, static_cast<std::size_t>(t.size));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    errno = 0;
    char *end = nullptr;
    const long long units = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE || end == digits.c_str() || *end != '\0') return std::nullopt;
    return units;
}

Money Money::from_double(double value) {
    return Money(scaled_units(value, 2).value_or(0));
}

std::optional<Money> Money::parse(const QString &text) {
    bool ok = false;
    const double v = parse_amount(text, &ok);
    if (!ok) return std::nullopt;
    const std::optional<qint64> units = scaled_units(v, 2);
    if (!units) return std::nullopt;
    return Money(*units);
}

QString Money::text() const { return format_money(to_double()); }
QString Money::text_pl() const { return format_money_pl(to_double()); }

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
