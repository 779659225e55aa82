/*
 * Tables of input and expected output pin two text rules: how typed account digits are regrouped
 * for display, and how a numbering template gains or loses its month placeholder when the period
 * changes. The loops print the failing input beside a mismatch. Nothing is stored between rows, so
 * their order does not matter.
 */
#include "logic/bank_account.h"
#include "logic/numbering_template.h"

#include <gtest/gtest.h>

using namespace tarvalo;

TEST(BankAccount, DigitsOnlyTwoThenGroupsOfFourAtMostTwentySix) {
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"", ""},
        {"PL", ""},
        {"6", "6"},
        {"61", "61"},
        {"611", "61 1"},
        {"PL61 1090-1014 0000 0712 1981 2874", "61 1090 1014 0000 0712 1981 2874"},
        {"61 1090 1014 0000 0712 1981 28745", "61 1090 1014 0000 0712 1981 2874"},  // no 27th digit
        {"61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874"},
        {"61 1090 101", "61 1090 101"},
        {"61  1090\t1014", "61 1090 1014"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_bank_account(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
    }
}

TEST(NumberingTemplate, PeriodChangesBothWays) {
    const struct {
        const char *yearly;
        const char *monthly;
    } pairs[] = {
        {"KOR/{nr}/{rok}", "KOR/{nr}/{miesiac}/{rok}"},
        {"ZAK/{nr}/{rok}", "ZAK/{nr}/{miesiac}/{rok}"},
        {"{nr}/{rok}", "{nr}/{miesiac}/{rok}"},
        {"{nr}", "{nr}/{miesiac}"},
        {"{nr}-{rok}", "{nr}-{miesiac}/{rok}"},
    };
    // Each pair must survive the change both ways. For "{nr}-{rok}" the month goes in directly
    // before the year with its own slash, so the dash stays and "{nr}-{miesiac}/{rok}" turns back
    // into the same text.
    for (const auto &p : pairs) {
        const QString yearly = QString::fromUtf8(p.yearly), monthly = QString::fromUtf8(p.monthly);
        EXPECT_EQ(template_for_period(yearly, PeriodType::MONTHLY), monthly) << p.yearly;
        EXPECT_EQ(template_for_period(monthly, PeriodType::YEARLY), yearly) << p.monthly;
    }
    // A template that already has the month keeps it; removing it joins what it separated.
    EXPECT_EQ(template_for_period(QStringLiteral("{nr}/{mm}/{miesiac}/{rok}"), PeriodType::MONTHLY),
              QStringLiteral("{nr}/{mm}/{miesiac}/{rok}"));
    EXPECT_EQ(template_for_period(QStringLiteral("{miesiac}/{nr}/{rok}"), PeriodType::YEARLY), QStringLiteral("{nr}/{rok}"));
    // Only one of the two "--" runs around the month goes with it, otherwise "A" and the number
    // would end up four dashes apart.
    EXPECT_EQ(template_for_period(QStringLiteral("A--{miesiac}--{nr}"), PeriodType::YEARLY), QStringLiteral("A--{nr}"));
    EXPECT_EQ(template_for_period(QStringLiteral("{rok}{rok}"), PeriodType::MONTHLY),
              QStringLiteral("{miesiac}/{rok}{miesiac}/{rok}"));
}
