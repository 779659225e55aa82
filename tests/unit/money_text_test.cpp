#include "logic/date_text.h"
#include "logic/money.h"
#include "logic/text_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

using namespace tarvalo;

// As the law rounds: the decimal value (binary noise does not count), half away from zero;
// grosze for amounts, whole złoty for tax.
TEST(Money, RoundsHalfAwayFromZeroOnTheDecimalValue) {
    struct Case { double v; const char *two; long long whole; };
    const Case cases[] = {
        {3.105, "3.11", 3},          {-3.105, "-3.11", -3},      {0.125, "0.13", 0},
        {13.5 * 0.23, "3.11", 3},    {0.5 * 2.23, "1.12", 1},    {1234.5, "1234.50", 1235},
        {2.5, "2.50", 3},            {1234.49, "1234.49", 1234}, {-2.5, "-2.50", -3},
        {3.5, "3.50", 4},            {2.675, "2.68", 3},         {1.005, "1.01", 1},
        {0.375, "0.38", 0},          {0.4999, "0.50", 0},        {0.494999, "0.49", 0},
        {0.1 + 0.2, "0.30", 0},      {-0.001, "0.00", 0},        {-0.005, "-0.01", 0},
        {0.0, "0.00", 0},            {1234567.891, "1234567.89", 1234568},
        {99999999.995, "100000000.00", 100000000},      {-1234.5, "-1234.50", -1235},
        {1234567890123.105, "1234567890123.11", 1234567890123LL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_money(c.v).toStdString(), c.two) << c.v;
        EXPECT_EQ(round_to_whole(c.v), c.whole) << c.v;
        EXPECT_DOUBLE_EQ(round_money(c.v, 2), std::strtod(c.two, nullptr)) << c.v;
        EXPECT_DOUBLE_EQ(round_money(c.v, 0), static_cast<double>(c.whole)) << c.v;
    }
    // Other precisions follow the same rule (unit prices, quantities).
    EXPECT_EQ(format_money(1.00005, 4).toStdString(), "1.0001");
    EXPECT_EQ(format_money(-9.99995, 4).toStdString(), "-10.0000");
    EXPECT_EQ(format_money(2.5, 0).toStdString(), "3");
}

namespace {
// The exact decimal expansion of |v|: a double is a whole number times a power
// of two, so its digits end. "0.125", "2.67499999999999982236431605997495353221893310546875".
std::string exact_decimal(double v) {
    int exp = 0;
    const double m = std::frexp(std::fabs(v), &exp);
    auto mantissa = static_cast<unsigned long long>(std::ldexp(m, 53));
    exp -= 53;  // |v| = mantissa * 2^exp
    std::vector<int> digits;  // least significant first
    do {
        digits.push_back(static_cast<int>(mantissa % 10));
        mantissa /= 10;
    } while (mantissa);
    const auto times = [&](int factor) {
        int carry = 0;
        for (int &d : digits) {
            const int x = d * factor + carry;
            d = x % 10;
            carry = x / 10;
        }
        while (carry) {
            digits.push_back(carry % 10);
            carry /= 10;
        }
    };
    const int places = exp < 0 ? -exp : 0;  // 2^-k = 5^k / 10^k
    for (int i = 0; i < std::abs(exp); ++i) times(exp < 0 ? 5 : 2);
    while (static_cast<int>(digits.size()) <= places) digits.push_back(0);
    std::string s;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) s += static_cast<char>('0' + *it);
    s.insert(s.size() - static_cast<size_t>(places), ".");
    return s;  // "0." at least
}

// Adds one unit of the last digit of a digit string with a point.
void increment(std::string &s) {
    int i = static_cast<int>(s.size()) - 1;
    for (; i >= 0; --i) {
        if (s[i] == '.') continue;
        if (s[i] != '9') { ++s[i]; return; }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

// The rounding rule worked on the exact decimal digits: the nearest decimal with
// a few places more than shown (15 significant digits, 1 to 6 extra places; a
// tie at that place to even), then half away from zero to `decimals` places.
std::string reference_text(double v, int decimals) {
    const std::string exact = exact_decimal(v);
    const size_t point = exact.find('.');
    std::string whole = exact.substr(0, point);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    const int whole_digits = std::fabs(v) < 1.0 ? 1 : static_cast<int>(whole.size());
    const int extra = std::clamp(15 - whole_digits - decimals, 1, 6);
    const size_t keep = static_cast<size_t>(decimals + extra);
    std::string frac = exact.substr(point + 1);
    frac.resize(std::max(frac.size(), keep + 1), '0');
    std::string near = whole + "." + frac.substr(0, keep);
    const std::string rest = frac.substr(keep);
    const bool above_half = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = rest[0] == '5' && !above_half;
    if (above_half || (tie && (near.back() - '0') % 2 == 1)) increment(near);
    const bool up = near[near.find('.') + 1 + static_cast<size_t>(decimals)] >= '5';
    std::string shown = near.substr(0, near.find('.') + (decimals > 0 ? 1 + static_cast<size_t>(decimals) : 0));
    if (up) increment(shown);
    if (v < 0 && shown.find_first_not_of("0.") != std::string::npos) shown.insert(shown.begin(), '-');
    return shown;
}
}  // namespace

// Ties written in binary just below or above, the sign of what rounds to zero,
// huge amounts and the places of prices and rates: the formatter against the
// rule worked on the exact decimal digits, and its whole-number forms against its text.
TEST(Money, TextsFollowTheExactDecimalRule) {
    struct Case { double v; int decimals; const char *text; };
    const Case cases[] = {
        {2.675, 2, "2.68"},            {1.005, 2, "1.01"},           {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},          {0.0, 2, "0.00"},             {-0.0, 2, "0.00"},
        {-0.004, 2, "0.00"},           {-0.005, 2, "-0.01"},         {std::nextafter(0.125, 0.0), 2, "0.13"},
        {0.1249999, 2, "0.12"},        {13.5 * 0.23, 2, "3.11"},     {123456789012.345, 2, "123456789012.35"},
        {9999999999999.995, 2, "9999999999999.99"},                  {99999999.995, 2, "100000000.00"},
        {1.00005, 4, "1.0001"},        {-9.99995, 4, "-10.0000"},    {4.1234565, 6, "4.123457"},
        {4.2345, 6, "4.234500"},       {0.5, 0, "1"},                {2.5, 0, "3"},
        {-2.5, 0, "-3"},               {1e20, 2, "100000000000000000000.00"},
        {1000000000000000.25, 2, "1000000000000000.25"},            {999.995, 2, "1000.00"},
        {-999.995, 2, "-1000.00"},     {0.000000125, 6, "0.000000"}, {-0.0000005, 6, "-0.000001"},
        {5e-324, 2, "0.00"},           {std::nextafter(12345.675, 0.0), 2, "12345.68"},
        {1234567.8949999, 2, "1234567.89"},                          {-8.345, 2, "-8.35"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_money(c.v, c.decimals).toStdString(), c.text) << c.v;
        EXPECT_EQ(reference_text(c.v, c.decimals), c.text) << c.v;
    }

    // Around each case and over many amounts as invoices make them (ties of
    // half a grosz, quantity times price, VAT of a net), at every precision used.
    std::vector<double> values;
    for (const auto &c : cases) {
        double below = c.v, above = c.v;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, -1e300);
            above = std::nextafter(above, 1e300);
            values.insert(values.end(), {below, above, -below, -above});
        }
    }
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 3000; ++i) {
        const double cents = static_cast<double>(random() % 100000000000ULL);
        values.insert(values.end(), {(cents + 0.5) / 100.0, -(cents + 0.5) / 1000.0, cents / 100.0 * 0.23,
                                     static_cast<double>(random() % 100000) / 1000.0 * (cents / 10000.0),
                                     std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 90))});
    }
    for (const double v : values) {
        for (const int decimals : {0, 2, 4, 6}) {
            const std::string text = format_money(v, decimals).toStdString();
            ASSERT_EQ(text, reference_text(v, decimals)) << std::setprecision(17) << v << " at " << decimals;
            ASSERT_EQ(std::string(money_text(v, decimals).view()), text);
            ASSERT_EQ(round_money(v, decimals), std::strtod(text.c_str(), nullptr)) << text;
            if (round_money(v, decimals) == 0.0) {
                ASSERT_FALSE(std::signbit(round_money(v, decimals))) << v;
            }
        }
        ASSERT_EQ(round_to_whole(v), std::llround(std::strtod(reference_text(v, 0).c_str(), nullptr)));
    }
}

TEST(Money, PolishDisplayAndTypedInput) {
    EXPECT_EQ(format_money_pl(1234567.5).toStdString(), "1 234 567,50");
    EXPECT_EQ(format_money_pl(-999.994).toStdString(), "-999,99");
    bool ok = false;
    EXPECT_DOUBLE_EQ(parse_amount(QStringLiteral("12,50"), &ok), 12.5);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(parse_amount(QStringLiteral(""), &ok), 0.0);
    EXPECT_TRUE(ok);
    parse_amount(QStringLiteral("abc"), &ok);
    EXPECT_FALSE(ok);
    // With its currency: złoty by its sign, another currency by its code; dates day first.
    EXPECT_EQ(format_amount_pl(4401.0), QStringLiteral("4 401,00 zł"));
    EXPECT_EQ(format_amount_pl(-615.0, QStringLiteral(" pln")), QStringLiteral("-615,00 zł"));
    EXPECT_EQ(format_amount_pl(1234.5, QStringLiteral("EUR")), QStringLiteral("1 234,50 EUR"));
    EXPECT_EQ(format_amount_pl(0.004, QString()), QStringLiteral("0,00 zł"));
    EXPECT_EQ(format_date_pl(QDate(2027, 1, 5)), QStringLiteral("05.01.2027"));
    EXPECT_EQ(format_date_pl(QDateTime(QDate(2026, 12, 31), QTime(23, 59))), QStringLiteral("31.12.2026"));
    EXPECT_TRUE(format_date_pl(QDate()).isEmpty());
    EXPECT_TRUE(format_date_pl(QDateTime()).isEmpty());
}

TEST(Money, GroupedWithCommasAndPoint) {
    EXPECT_EQ(format_money_grouped(200000).toStdString(), "200,000.00");
    EXPECT_EQ(format_money_grouped(179999.99).toStdString(), "179,999.99");
    EXPECT_EQ(format_money_grouped(1234567.125).toStdString(), "1,234,567.13");
    EXPECT_EQ(format_money_grouped(999.995).toStdString(), "1,000.00");
    EXPECT_EQ(format_money_grouped(-1500.5).toStdString(), "-1,500.50");
    EXPECT_EQ(format_money_grouped(0).toStdString(), "0.00");
    // The Polish form shares the grouping.
    EXPECT_EQ(format_money_pl(1234567.125).toStdString(), "1 234 567,13");
}

TEST(SanitizeText, SingleAndMultiLine) {
    const QString input = QStringLiteral("  a\r\n b\tc  ");
    EXPECT_EQ(sanitize_text(input), QStringLiteral("a bc"));
    EXPECT_EQ(sanitize_text(input, true), QStringLiteral("a\n b\tc"));
    EXPECT_EQ(sanitize_text(QStringLiteral("  \x01\x02 \t ")), QString());
    EXPECT_EQ(sanitize_text(QString()), QString(""));
    // No-break and other Unicode spaces are trimmed and folded.
    EXPECT_EQ(sanitize_text(QStringLiteral("\u00a0Ala\u2003\u2003ma\u00a0")), QStringLiteral("Ala ma"));
    // Multi-line keeps blank lines and inner runs, turns lone CR into LF.
    EXPECT_EQ(sanitize_text(QStringLiteral("x\r\ry  z\x0b"), true), QStringLiteral("x\n\ny  z"));
    // Texts with nothing at either end that still change inside: clean
    // looking is not clean.
    const struct { const char16_t *in, *single, *multi; } inner[] = {
        {u"Ala  ma", u"Ala ma", u"Ala  ma"},
        {u"Ala\u00a0ma", u"Ala ma", u"Ala\u00a0ma"},
        {u"Ala\u2003ma", u"Ala ma", u"Ala\u2003ma"},
        {u"Ala\x7fma", u"Ala\x7fma", u"Ala\x7fma"},
        {u"Ala ma kota", u"Ala ma kota", u"Ala ma kota"},
    };
    for (const auto &c : inner) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(sanitize_text(in), QString::fromUtf16(c.single)) << in.toStdString();
        EXPECT_EQ(sanitize_text(in, true), QString::fromUtf16(c.multi)) << in.toStdString();
    }
}
