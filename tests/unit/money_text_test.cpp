#include "logic/money.h"
#include "logic/text_utils.h"

#include <gtest/gtest.h>

using namespace tarvalo;

TEST(Money, RoundsTiesToEvenOnTheExactBinaryValue) {
    struct Case { double v; const char *two; long long whole; };
    const Case cases[] = {
        {2.5, "2.50", 2},       {3.5, "3.50", 4},      {0.125, "0.12", 0},   {0.375, "0.38", 0},
        {2.675, "2.67", 3},     {1.005, "1.00", 1},    {-2.5, "-2.50", -2},  {-0.001, "0.00", 0},
        {1234567.891, "1234567.89", 1234568},          {0.0, "0.00", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_money(c.v).toStdString(), c.two) << c.v;
        EXPECT_EQ(round_to_whole(c.v), c.whole) << c.v;
    }
    EXPECT_DOUBLE_EQ(round_half_even(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(round_half_even(2.675, 2), 2.67);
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
    EXPECT_EQ(format_money_grouped(1234567.125).toStdString(), "1,234,567.12");
    EXPECT_EQ(format_money_grouped(999.995).toStdString(), "1,000.00");  // 999.995 lies above the tie
    EXPECT_EQ(format_money_grouped(-1500.5).toStdString(), "-1,500.50");
    EXPECT_EQ(format_money_grouped(0).toStdString(), "0.00");
    // The Polish form shares the grouping.
    EXPECT_EQ(format_money_pl(1234567.125).toStdString(), "1 234 567,12");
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
}
