/*
 * Table-driven checks of the pure input rules behind the settings: formatting of a bank account as
 * it is typed, rewriting and validating a numbering template, and judging the company's fields.
 * The validators under test share one convention: the returned text is the refusal, and an empty
 * one means accepted. The single-field checks run row by row, and the last test feeds a whole
 * CompanyConfig through company_problems to see which columns come back. No database is opened and
 * no state is shared, so the tests can run in any order.
 */
#include "logic/bank_account.h"
#include "logic/company_checks.h"
#include "logic/numbering_template.h"

#include <gtest/gtest.h>

using namespace tarvalo;

// The formatter drops whatever is not a digit, so a typed "PL", hyphens, tabs and double blanks
// vanish, and the blanks are put back by position alone. Digits past the 26th are dropped. A
// partial number stays partial: "611" becomes "61 1", with no padding and no trailing blank.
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

// Switching to monthly puts "{miesiac}/" directly before {rok}, or appends "/{miesiac}" when the
// template has no year. Going back must give the exact yearly text again, so each pair is run in
// both directions: "{nr}-{rok}" becomes "{nr}-{miesiac}/{rok}" and returns with its hyphen intact.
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
    for (const auto &p : pairs) {
        const QString yearly = QString::fromUtf8(p.yearly), monthly = QString::fromUtf8(p.monthly);
        EXPECT_EQ(template_for_period(yearly, PeriodType::MONTHLY), monthly) << p.yearly;
        EXPECT_EQ(template_for_period(monthly, PeriodType::YEARLY), yearly) << p.monthly;
    }
    // A template that already has the month keeps it; removing it joins what it separated.
    EXPECT_EQ(template_for_period(QStringLiteral("{nr}/{mm}/{miesiac}/{rok}"), PeriodType::MONTHLY),
              QStringLiteral("{nr}/{mm}/{miesiac}/{rok}"));
    EXPECT_EQ(template_for_period(QStringLiteral("{miesiac}/{nr}/{rok}"), PeriodType::YEARLY), QStringLiteral("{nr}/{rok}"));
    // Removing a month between two separators leaves one of them, so "--{miesiac}--" shrinks to
    // "--". A month at the very start, as in the line above, takes its slash along and leaves no
    // leading separator.
    EXPECT_EQ(template_for_period(QStringLiteral("A--{miesiac}--{nr}"), PeriodType::YEARLY), QStringLiteral("A--{nr}"));
    // Each {rok} gets its own month, not just the first one found.
    EXPECT_EQ(template_for_period(QStringLiteral("{rok}{rok}"), PeriodType::MONTHLY),
              QStringLiteral("{miesiac}/{rok}{miesiac}/{rok}"));
}

// Three things are refused: a count of {nr} other than one, a placeholder outside the known set,
// and a brace that belongs to no placeholder. Names are case-sensitive, so {NR} is reported as
// unknown and does not pass for {nr}.
TEST(NumberingTemplate, OnlyATemplateWithOneNumberAndKnownPlaceholdersNumbers) {
    const struct {
        const char *text;
        const char *problem;  // a part of the refusal; empty: accepted
    } cases[] = {
        {"{nr}/{rok}", ""},
        {"KOR/{nr}/{miesiac}/{rok}", ""},
        {"FV-{nr}-{mm}-{rok}", ""},
        {"{nr}", ""},
        {"", "dokładnie jeden znacznik {nr}"},
        {"FV/{rok}", "dokładnie jeden znacznik {nr}"},
        {"{nr}/{nr}/{rok}", "dokładnie jeden znacznik {nr}"},
        {"{NR}/{rok}", "nieznany znacznik {NR}"},
        {"{nr}/{year}", "nieznany znacznik {year}"},
        {"{nr}/{dzien}/{rok}", "nieznany znacznik {dzien}"},
        {"{nr}/{rok", "nawias klamrowy poza znacznikiem"},
        {"{nr}}/{rok}", "nawias klamrowy poza znacznikiem"},
    };
    for (const auto &c : cases) {
        const QString problem = numbering_template_problem(QString::fromUtf8(c.text));
        // An empty expectation needs its own branch, because contains("") is true for every string
        // and would let a refused template pass as accepted.
        if (*c.problem == 0) EXPECT_TRUE(problem.isEmpty()) << c.text << ": " << problem.toStdString();
        else EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << c.text << ": " << problem.toStdString();
    }
}

TEST(CompanyChecks, RegonPostalCodeEmailKrsAndBdo) {
    using Check = QString (*)(const QString &);
    // The country is bound here so that the two-argument postal check fits the one-argument Check
    // pointer. The lambdas must stay without captures, since only such lambdas convert to a plain
    // function pointer.
    const auto postal_pl = [](const QString &t) { return postal_code_problem(t, QStringLiteral("PL")); };
    const auto postal_de = [](const QString &t) { return postal_code_problem(t, QStringLiteral("DE")); };
    const auto postal_none = [](const QString &t) { return postal_code_problem(t, QString()); };
    // The REGON rows follow the weighted sum modulo 11. For 100000050 it is 1*8 + 5*7 = 43, which
    // leaves 10 and counts as check digit 0. In 12345678612342 the last digit fits all fourteen,
    // yet its first nine digits fail their own check, so both sums have to be verified.
    const struct {
        const char *what;
        Check check;
        const char *typed;
        bool accepted;
    } cases[] = {
        {"REGON 9", regon_problem, "123456785", true},
        {"REGON 9 with blanks around", regon_problem, " 123456785 ", true},
        {"REGON 9 whose sum leaves 10", regon_problem, "100000050", true},
        {"REGON 9 wrong digit", regon_problem, "123456786", false},
        {"REGON 14", regon_problem, "12345678512347", true},
        {"REGON 14 wrong digit", regon_problem, "12345678512348", false},
        {"REGON 14 of a wrong 9", regon_problem, "12345678612342", false},
        {"REGON 10 digits", regon_problem, "1234567851", false},
        {"REGON letters", regon_problem, "12345678A", false},
        {"REGON empty", regon_problem, "", true},
        {"postal code", postal_pl, "00-950", true},
        {"postal code without hyphen", postal_pl, "00950", false},
        {"postal code short", postal_pl, "0-950", false},
        {"postal code letters", postal_pl, "AB-123", false},
        {"postal code, no country is Poland", postal_none, "00 950", false},
        {"postal code abroad", postal_de, "10115", true},
        {"e-mail", email_problem, "biuro@firma.pl", true},
        {"e-mail with subdomain and plus", email_problem, "jan.kowalski+jpk@poczta.firma.com.pl", true},
        {"e-mail without @", email_problem, "biuro.firma.pl", false},
        {"e-mail with two @", email_problem, "biuro@@firma.pl", false},
        {"e-mail without domain dot", email_problem, "biuro@firma", false},
        {"e-mail with blank", email_problem, "biuro @firma.pl", false},
        {"e-mail ending in a dot", email_problem, "biuro@firma.", false},
        {"KRS", krs_problem, "0000012345", true},
        {"KRS short", krs_problem, "12345", false},
        {"KRS letters", krs_problem, "KRS0012345", false},
        {"BDO", bdo_problem, "000012345", true},
        {"BDO short", bdo_problem, "123", true},
        {"BDO ten digits", bdo_problem, "1234567890", false},
        {"BDO letters", bdo_problem, "BDO123", false},
    };
    for (const auto &c : cases) {
        const QString problem = c.check(QString::fromUtf8(c.typed));
        EXPECT_EQ(problem.isEmpty(), c.accepted) << c.what << ": " << problem.toStdString();
    }
}

// The row starts fully acceptable, foreign IBAN included, so the refusals seen later come only
// from the three fields changed below.
TEST(CompanyChecks, TheRowNamesEachRefusedColumnInTheFormsOrder) {
    CompanyConfig c;
    c.nip = QStringLiteral("5260250274");
    c.regon = QStringLiteral("123456785");
    c.postal_code = QStringLiteral("00-950");
    c.country_code = QStringLiteral("PL");
    c.email = QStringLiteral("biuro@firma.pl");
    c.bank_account = QStringLiteral("GB29 NWBK 6016 1331 9268 19");
    c.krs = QStringLiteral("0000012345");
    c.bdo = QStringLiteral("000012345");
    EXPECT_TRUE(company_problems(c).empty());
    // The fields are spoiled in a different order from the one expected back, which shows that the
    // result follows a fixed column order and not the order of assignment.
    c.krs = QStringLiteral("12");
    c.regon = QStringLiteral("123456786");
    c.bank_account = QStringLiteral("HU42 1177 3016 1111 1018 0000 0001");
    const std::vector<FieldProblem> problems = company_problems(c);
    // This has to be an ASSERT: with fewer than three problems the indexing below would read past
    // the end of the vector.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].column, QStringLiteral("regon"));
    EXPECT_EQ(problems[1].column, QStringLiteral("bank_account"));
    EXPECT_EQ(problems[2].column, QStringLiteral("krs"));
}
