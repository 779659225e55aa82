/*
 * Checks the Polish wording of numbers and amounts against tables of expected text. An amount
 * becomes its whole part in words, a currency name in the form that part asks for, and the
 * hundredths as two digits over 100. Amounts go in as doubles, as typed text or with a currency
 * code, and these ways must agree where they describe the same amount. The tests share no state,
 * so a new case is one more row.
 */
#include "logic/number_utils.h"

#include <gtest/gtest.h>

using namespace tarvalo;

// The singular is for exactly 1: "jeden złoty", while 21 and 1001 take "złotych". A lone thousand
// is "tysiąc" without "jeden", but a million keeps it. Rounding comes before the split into złote
// and grosze, so 1.995 is worded as 2.00.
TEST(AmountToWords, InvoiceTable) {
    struct Case {
        double amount;
        const char *words;
    };
    const Case cases[] = {
        {0, "zero złotych 00/100"},
        {1, "jeden złoty 00/100"},
        {2, "dwa złote 00/100"},
        {5, "pięć złotych 00/100"},
        {12, "dwanaście złotych 00/100"},
        {21, "dwadzieścia jeden złotych 00/100"},
        {22, "dwadzieścia dwa złote 00/100"},
        {112, "sto dwanaście złotych 00/100"},
        {1000, "tysiąc złotych 00/100"},
        {1001, "tysiąc jeden złotych 00/100"},
        {2000, "dwa tysiące złotych 00/100"},
        {5000, "pięć tysięcy złotych 00/100"},
        {12000, "dwanaście tysięcy złotych 00/100"},
        {22000, "dwadzieścia dwa tysiące złotych 00/100"},
        {1000000, "jeden milion złotych 00/100"},
        {2000000, "dwa miliony złotych 00/100"},
        {2345.67, "dwa tysiące trzysta czterdzieści pięć złotych 67/100"},
        {1234567.89, "jeden milion dwieście trzydzieści cztery tysiące pięćset sześćdziesiąt siedem złotych 89/100"},
        // The grosze are those of the printed amount, half a grosz rounded up.
        {0.125, "zero złotych 13/100"},
        {0.375, "zero złotych 38/100"},
        {1.005, "jeden złoty 01/100"},
        {1.115, "jeden złoty 12/100"},
        {0.5 * 2.23, "jeden złoty 12/100"},
        {1.995, "dwa złote 00/100"},      // grosze reach 100 and carry
        {-0.001, "zero złotych 00/100"},  // printed 0.00: no minus
        {-0.005, "minus zero złotych 01/100"},
        // The long scale beyond the billions.
        {1e12, "jeden bilion złotych 00/100"},
        {2.5e15, "dwa biliardy pięćset bilionów złotych 00/100"},
        {3e18, "trzy tryliony złotych 00/100"},
        {-15.5, "minus piętnaście złotych 50/100"},
        // Currency word: teens and 12-14 take "złotych", other 2-4 endings "złote".
        {13, "trzynaście złotych 00/100"},
        {104, "sto cztery złote 00/100"},
        {1012, "tysiąc dwanaście złotych 00/100"},
        {111, "sto jedenaście złotych 00/100"},
        {0.07, "zero złotych 07/100"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(amount_to_words(c.amount).toStdString(), c.words) << c.amount;
    }
}

// A decimal comma and outer spaces are accepted, and the value read then rounds as a double does.
// Text that is no number comes back with " PLN" after it instead of raising an error.
TEST(AmountToWords, TextInput) {
    EXPECT_EQ(amount_to_words(QStringLiteral("12,50")), amount_to_words(12.5));
    EXPECT_EQ(amount_to_words(QStringLiteral("12,50")).toStdString(), "dwanaście złotych 50/100");
    EXPECT_EQ(amount_to_words(QStringLiteral("-0,5")).toStdString(), "minus zero złotych 50/100");
    EXPECT_EQ(amount_to_words(QStringLiteral(" 7 ")).toStdString(), "siedem złotych 00/100");
    EXPECT_EQ(amount_to_words(QStringLiteral("abc")).toStdString(), "abc PLN");
    // The fallback shows the text after the comma replacement.
    EXPECT_EQ(amount_to_words(QStringLiteral("1,2,3")).toStdString(), "1.2.3 PLN");
    // Empty text counts as no number here, so nothing stands before the space; it is not worded as
    // zero.
    EXPECT_EQ(amount_to_words(QString()).toStdString(), " PLN");
    EXPECT_EQ(amount_to_words(QStringLiteral("1,115")).toStdString(), "jeden złoty 12/100");
    EXPECT_EQ(amount_to_words(QStringLiteral("1e12")).toStdString(), "jeden bilion złotych 00/100");
    // Beyond the words' reach: the input, marked, never an empty number.
    EXPECT_EQ(amount_to_words(QStringLiteral("1e19")).toStdString(), "1e+19 PLN");
}

TEST(NumberToWords, GroupsAndForms) {
    struct Case {
        // Unsigned, because the largest row, 18 followed by eighteen zeros, is beyond a signed
        // 64-bit integer.
        unsigned long long n;
        const char *words;
    };
    // Each group of three digits brings its own scale word, in the form its number asks for: 22
    // gives "biliony", 5 gives "milionów". A group of zeros adds nothing, so 1002000000000 ends at
    // "dwa miliardy".
    const Case cases[] = {
        {0, "zero"},
        {10, "dziesięć"},
        {19, "dziewiętnaście"},
        {90, "dziewięćdziesiąt"},
        {999, "dziewięćset dziewięćdziesiąt dziewięć"},
        {1100, "tysiąc sto"},
        {12000, "dwanaście tysięcy"},
        {24000, "dwadzieścia cztery tysiące"},
        {112000, "sto dwanaście tysięcy"},
        {122000, "sto dwadzieścia dwa tysiące"},
        {1001000, "jeden milion tysiąc"},
        {5000000, "pięć milionów"},
        {1000000000ULL, "jeden miliard"},
        {3000000000ULL, "trzy miliardy"},
        {15000000001ULL, "piętnaście miliardów jeden"},
        {1002000000000ULL, "jeden bilion dwa miliardy"},
        {22000000000000ULL, "dwadzieścia dwa biliony"},
        {5000000000000000ULL, "pięć biliardów"},
        {18000000000000000000ULL, "osiemnaście trylionów"},
    };
    for (const auto &c : cases) EXPECT_EQ(number_to_words_pl(c.n).toStdString(), c.words) << c.n;
}

// Words in the invoice's currency: its Polish name in the form and gender the number asks for.
TEST(AmountToWords, InTheInvoicesCurrency) {
    struct Case {
        double amount;
        const char *currency;
        const char *words;
    };
    // The currency's gender changes the number word: "jeden dolar", "jedna korona", "jedno euro";
    // 2 is "dwie" before "korony" but "dwa" before "peso". Codes match in either case, an unknown
    // code is printed as it stands, and an empty one means złote.
    const Case cases[] = {
        {100.14, "EUR", "sto euro 14/100"},
        {1, "eur", "jedno euro 00/100"},
        {21.5, "EUR", "dwadzieścia jeden euro 50/100"},
        {1, "USD", "jeden dolar amerykański 00/100"},
        {3.99, "USD", "trzy dolary amerykańskie 99/100"},
        {12, "USD", "dwanaście dolarów amerykańskich 00/100"},
        {1250, "USD", "tysiąc dwieście pięćdziesiąt dolarów amerykańskich 00/100"},
        {1, "CZK", "jedna korona czeska 00/100"},
        {22, "CZK", "dwadzieścia dwie korony czeskie 00/100"},
        {2002, "NOK", "dwa tysiące dwie korony norweskie 00/100"},
        {12, "SEK", "dwanaście koron szwedzkich 00/100"},
        {5, "GBP", "pięć funtów szterlingów 00/100"},
        {2, "CHF", "dwa franki szwajcarskie 00/100"},
        {2, "MXN", "dwa peso meksykańskie 00/100"},
        {7.5, "XYZ", "siedem XYZ 50/100"},
        {-615, "PLN", "minus sześćset piętnaście złotych 00/100"},
        {2, "", "dwa złote 00/100"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(amount_to_words(c.amount, QString::fromLatin1(c.currency)).toStdString(), c.words)
            << c.amount << " " << c.currency;
    }
    EXPECT_EQ(amount_to_words(1234.5, QStringLiteral("PLN")), amount_to_words(1234.5));
}
