#include "logic/money.h"
#include "logic/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
