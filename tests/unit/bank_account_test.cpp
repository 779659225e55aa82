/*
 * Checks how typed account numbers are read, shown and derived. Sample inputs go through
 * read_bank_account, whose result carries a kind, a compact number and a Polish refusal text, and
 * bank_account_problem has to give that same text. Further tests damage one valid number digit by
 * digit, group numbers for display, and feed accounts built from a NIP back into the reader, so
 * that generator and checksum check each other. No database or clock is involved and the tests
 * share no state, so their order doesn't matter.
 */
#include "logic/bank_account.h"

#include <gtest/gtest.h>

using namespace tarvalo;

namespace {

// Turns the kind into a word so that a failed comparison prints "foreign" and not a bare enum
// value.
const char *kind_name(AccountKind k) {
    switch (k) {
    case AccountKind::None: return "none";
    case AccountKind::Polish: return "polish";
    case AccountKind::Foreign: return "foreign";
    case AccountKind::Invalid: return "invalid";
    }
    return "?";
}

TEST(BankAccountCheck, NrbAndIbanByTheirChecksumsAndLengths) {
    const struct {
        const char *typed;
        AccountKind kind;
        const char *number;   // the electronic form kept
        const char *problem;  // a part of the refusal
    } cases[] = {
        {"", AccountKind::None, "", ""},
        {"   ", AccountKind::None, "", ""},
        // Polish: with or without the country code, any grouping; kept as its 26 digits.
        {"61 1090 1014 0000 0712 1981 2874", AccountKind::Polish, "61109010140000071219812874", ""},
        {"PL61109010140000071219812874", AccountKind::Polish, "61109010140000071219812874", ""},
        {"pl27 1140-2004-0000-3002-0135-5387", AccountKind::Polish, "27114020040000300201355387", ""},
        // Foreign: letters kept, upper-cased.
        {"GB29 NWBK 6016 1331 9268 19", AccountKind::Foreign, "GB29NWBK60161331926819", ""},
        {"de89 3704 0044 0532 0130 00", AccountKind::Foreign, "DE89370400440532013000", ""},
        {"HU42 1177 3016 1111 1018 0000 0000", AccountKind::Foreign, "HU42117730161111101800000000", ""},
        {"FR14 2004 1010 0505 0001 3M02 606", AccountKind::Foreign, "FR1420041010050500013M02606", ""},
        {"NO93 8601 1117 947", AccountKind::Foreign, "NO9386011117947", ""},
        // A stored received account carries its bank in brackets; a list counts by its first.
        {"61109010140000071219812874 (Bank Testowy, SWIFT: BPKOPLPW)", AccountKind::Polish, "61109010140000071219812874", ""},
        {"DE89370400440532013000; 61109010140000071219812874", AccountKind::Foreign, "DE89370400440532013000", ""},
        // Refused.
        {"61 1090 1014 0000 0712 1981 2875", AccountKind::Invalid, "", "cyfra kontrolna"},
        {"16 1090 1014 0000 0712 1981 2874", AccountKind::Invalid, "", "cyfra kontrolna"},
        {"61 1090 1014", AccountKind::Invalid, "", "(wymagane 26 cyfr)"},
        {"61 1090 1014 0000 0712 1981 2874 1", AccountKind::Invalid, "", "(wymagane 26 cyfr)"},
        {"PL61 1090 1014 0000 0712 1981 287", AccountKind::Invalid, "", "kraju PL ma 28 znaków, wpisano 27"},
        {"GB29 NWBK 6016 1331 9268 18", AccountKind::Invalid, "", "cyfry kontrolne"},
        {"GB29 NWBK 6016 1331 9268 1", AccountKind::Invalid, "", "kraju GB ma 22 znaków, wpisano 21"},
        {"XX29 NWBK 6016 1331 9268 19", AccountKind::Invalid, "", "nieznany kod kraju numeru IBAN: XX"},
        {"PL61 1090 1014 0000 0712 1981 287A", AccountKind::Invalid, "", "same cyfry"},
        {"61/1090/1014/0000/0712/1981/2874", AccountKind::Invalid, "", "tylko litery, cyfry"},
        {"konto 61109010140000071219812874", AccountKind::Invalid, "", "kodu kraju"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const BankAccount a = read_bank_account(QString::fromUtf8(c.typed));
        EXPECT_STREQ(kind_name(a.kind), kind_name(c.kind));
        // The number column is compared for accounts that count as valid, so a refused row can
        // leave it empty.
        if (a.valid()) {
            EXPECT_EQ(a.number, QString::fromUtf8(c.number));
            EXPECT_TRUE(a.problem.isEmpty());
        }
        // contains() is true for an empty string, so this line bites on the refused rows; for
        // valid ones the empty problem is asserted above.
        EXPECT_TRUE(a.problem.contains(QString::fromUtf8(c.problem))) << a.problem.toStdString();
        EXPECT_EQ(bank_account_problem(QString::fromUtf8(c.typed)), a.problem);
    }
}

// The IBAN test moves the country code and check digits to the end, writes letters as numbers and
// needs remainder 1 on division by 97. A wrong digit shifts the value by 1 to 9 times a power of
// ten, a swap of neighbours by 9 to 81 times one, and the prime 97 divides neither. With a final 5
// instead of 4 this number leaves 28.
TEST(BankAccountCheck, EveryDigitAndEverySwapOfAValidNumberIsCaught) {
    // Mod 97 catches each single wrong digit and each swap of neighbours.
    const QString good = QStringLiteral("61109010140000071219812874");
    for (int i = 0; i < good.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            QString typo = good;
            // The original digit would give the valid number back; the other nine at each of the
            // 26 places make 234 wrong numbers.
            if (typo[i] == QLatin1Char(d)) continue;
            typo[i] = QLatin1Char(d);
            EXPECT_EQ(read_bank_account(typo).kind, AccountKind::Invalid) << typo.toStdString();
        }
        // Swapping equal neighbours changes nothing, so such pairs are skipped, among them the 1
        // and 1 where the check digits meet the rest.
        if (i + 1 < good.size() && good[i] != good[i + 1]) {
            QString swapped = good;
            std::swap(swapped[i], swapped[i + 1]);
            EXPECT_EQ(read_bank_account(swapped).kind, AccountKind::Invalid) << swapped.toStdString();
        }
    }
}

TEST(BankAccountCheck, GroupedAsFormsPrintThem) {
    EXPECT_EQ(read_bank_account(QStringLiteral("PL61109010140000071219812874")).grouped(),
              QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(read_bank_account(QStringLiteral("gb29nwbk60161331926819")).grouped(),
              QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
    // As typed: a foreign IBAN keeps its letters, a Polish number loses its "PL".
    const struct {
        const char *typed, *shown;
    } typing[] = {
        {"G", "G"},
        {"GB29NWBK60161331926819", "GB29 NWBK 6016 1331 9268 19"},
        {"gb29 nwbk 6016", "GB29 NWBK 6016"},
        {"HU42 1177 3016 1111 1018 0000 0000", "HU42 1177 3016 1111 1018 0000 0000"},
        {"PL61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874"},
        {"MT84MALT011000012345MTLCAST001SXYZAB", "MT84 MALT 0110 0001 2345 MTLC AST0 01SX YZ"},  // at most 34
    };
    // Formatting also takes unfinished input, so it can't depend on a checksum. Grouped text comes
    // back unchanged, and the MT row, 36 characters long, is cut to 34 and so ends in YZ.
    for (const auto &c : typing) EXPECT_EQ(format_bank_account(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
}

TEST(BankAccountCheck, TheTaxMicroAccountFollowsFromTheNip) {
    // The NIP loses its dashes and fills digits 15 to 24, just before the closing 00.
    EXPECT_EQ(tax_micro_account(QStringLiteral("526-025-02-74")), QStringLiteral("49101000712222526025027400"));
    // Being read as Polish proves that the two leading check digits fit the digits after them.
    EXPECT_EQ(read_bank_account(tax_micro_account(QStringLiteral("5260250274"))).kind, AccountKind::Polish);
    EXPECT_EQ(read_bank_account(tax_micro_account(QStringLiteral("7831916366"))).kind, AccountKind::Polish);
    // The weighted sum of the first nine digits is 169, which leaves 4 modulo 11, so a last digit
    // of 5 fails the NIP check.
    EXPECT_TRUE(tax_micro_account(QStringLiteral("5260250275")).isEmpty());  // no NIP, no account
    EXPECT_TRUE(tax_micro_account(QString()).isEmpty());
}

}  // namespace
