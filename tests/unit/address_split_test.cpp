// Register addresses split into address, postal code and city.
#include "logic/address_split.h"

#include <gtest/gtest.h>

using namespace tarvalo;

namespace {
// Input and expected parts are UTF-8. An empty string stands for a part that is not found; QString
// compares null and empty as equal, so either one passes.
struct Case {
    const char *in;
    const char *address;
    const char *postal;
    const char *city;
};

// Takes a plain function pointer, so the one-argument splitters are passed directly and the VIES
// ones through lambdas that fix the country. The trace names the input when an expectation fails,
// and the remaining cases still run.
void check(AddressParts (*split)(const QString &), std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        const AddressParts p = split(QString::fromUtf8(c.in));
        EXPECT_EQ(p.address, QString::fromUtf8(c.address));
        EXPECT_EQ(p.postal_code, QString::fromUtf8(c.postal));
        EXPECT_EQ(p.city, QString::fromUtf8(c.city));
    }
}
}  // namespace

TEST(AddressSplit, PostalCodePattern) {
    // The outer blanks and the double space between code and city must both be gone from the
    // result.
    EXPECT_EQ(match_postal_code_city(QStringLiteral(" 00-916  Warszawa ")),
              std::make_optional(std::make_pair(QStringLiteral("00-916"), QStringLiteral("Warszawa"))));
    // In turn: no hyphen, one digit before it, no city, no blank after the code, and text ahead of
    // the code.
    for (const char *no : {"00916 Warszawa", "0-916 Warszawa", "00-916", "00-916Warszawa", "ul. 00-916 Warszawa"}) {
        EXPECT_FALSE(match_postal_code_city(QString::fromUtf8(no))) << no;
    }
}

TEST(AddressSplit, WhiteListForTheForm) {
    // The form divides only when a postal code follows the comma. "UL. A 1, WARSZAWA" has none, so
    // it stays whole in the address field and no city is guessed.
    check(split_mf_address_for_form, {
        {"UL. A 1, 00-916 WARSZAWA", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1, LOK. 2, 31-000 KRAKÓW", "UL. A 1, LOK. 2", "31-000", "KRAKÓW"},  // the last comma counts
        {"UL. A 1, WARSZAWA", "UL. A 1, WARSZAWA", "", ""},
        {"ZIELONA 5 KRAKÓW", "ZIELONA 5 KRAKÓW", "", ""},
    });
}

TEST(AddressSplit, WhiteListForTheOnlineSearch) {
    // The search differs from the form in the second case: without a code, the text after the
    // comma still becomes the city and the code stays empty.
    check(split_mf_address_for_search, {
        {"UL. A 1, 00-916 WARSZAWA", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1, WARSZAWA ", "UL. A 1", "", "WARSZAWA"},
        {"ZIELONA 5 KRAKÓW", "ZIELONA 5 KRAKÓW", "", ""},
    });
}

TEST(AddressSplit, ViesForTheForm) {
    auto pl = [](const QString &a) { return split_vies_address_for_form(a, QStringLiteral("PL")); };
    auto de = [](const QString &a) { return split_vies_address_for_form(a, QStringLiteral("DE")); };
    // The unary plus turns the lambda into the function pointer that check takes, which works only
    // while the lambda captures nothing. Lines before the last are joined with ", ", and without a
    // code in the last line all of them are joined into the address.
    check(+pl, {
        {"UL. A 1\n 00-916 WARSZAWA \n", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1\nLOK. 2\n00-916 WARSZAWA", "UL. A 1, LOK. 2", "00-916", "WARSZAWA"},
        {"UL. A 1\nWARSZAWA", "UL. A 1, WARSZAWA", "", ""},
        {"00-916 WARSZAWA", "00-916 WARSZAWA", "", ""},  // one line is not split
    });
    check(+de, {{"HAUPTSTR. 1\n10115 BERLIN", "HAUPTSTR. 1", "10115", "BERLIN"},
                {"HAUPTSTR. 1\nBERLIN", "HAUPTSTR. 1, BERLIN", "", ""}});
}

TEST(AddressSplit, ViesPostalCodesOfOtherMemberStates) {
    // Hides the outer Case within this test, because the country changes from row to row and check
    // has no place for it.
    struct Case {
        const char *country;
        const char *in;
        const char *address;
        const char *postal;
        const char *city;
    };
    // The country decides which shape counts as a code: "10115" is one for DE, while "7500" is too
    // short for FR and leaves that address whole. Spacing inside a code is kept as written, so
    // "1012 AB" and "1012AB" both come back unchanged.
    const Case cases[] = {
        {"FR", "1 RUE DE LA PAIX\n75002 PARIS", "1 RUE DE LA PAIX", "75002", "PARIS"},
        {"FR", "1 RUE DE LA PAIX\nBAT. B\n 75002 PARIS CEDEX 02 ", "1 RUE DE LA PAIX, BAT. B", "75002", "PARIS CEDEX 02"},
        {"DE", "Hauptstr. 1\n10115 Berlin", "Hauptstr. 1", "10115", "Berlin"},
        {"DE", "Hauptstr. 1, 10115 Berlin", "Hauptstr. 1", "10115", "Berlin"},  // one line, split at the comma
        {"NL", "Damrak 1\n1012 AB Amsterdam", "Damrak 1", "1012 AB", "Amsterdam"},
        {"NL", "Damrak 1\n1012AB AMSTERDAM", "Damrak 1", "1012AB", "AMSTERDAM"},
        {"NL", "Damrak 1\n1012 AMSTERDAM", "Damrak 1", "1012", "AMSTERDAM"},  // the city's letters are not the code's
        {"PT", "Av. da Liberdade 1\n1250-096 Lisboa", "Av. da Liberdade 1", "1250-096", "Lisboa"},
        {"SE", "Drottninggatan 1\n111 51 Stockholm", "Drottninggatan 1", "111 51", "Stockholm"},
        {"EL", "ODOS 1\n105 57 ATHINA", "ODOS 1", "105 57", "ATHINA"},
        {"LU", "1 rue A\nL-1111 Luxembourg", "1 rue A", "L-1111", "Luxembourg"},
        {"MT", "Triq il-Kbira 1\nValletta VLT 1010", "Triq il-Kbira 1", "VLT 1010", "Valletta"},  // after the city
        {"LV", "Brivibas iela 1, Riga, LV-1050", "Brivibas iela 1", "LV-1050", "Riga"},
        // Ireland has no code in VIES answers, and a line of another shape stays whole.
        {"IE", "1 MAIN STREET\nDUBLIN 2", "1 MAIN STREET, DUBLIN 2", "", ""},
        {"FR", "1 RUE DE LA PAIX\n7500 PARIS", "1 RUE DE LA PAIX, 7500 PARIS", "", ""},
        {"DE", "10115 Berlin", "10115 Berlin", "", ""},  // one line without a comma is not split
        {"AT", "HAUPTPLATZ 1\n1010 WIEN", "HAUPTPLATZ 1", "1010", "WIEN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.in);
        const QString country = QString::fromUtf8(c.country);
        const QString in = QString::fromUtf8(c.in);
        const AddressParts form = split_vies_address_for_form(in, country);
        EXPECT_EQ(form.address, QString::fromUtf8(c.address));
        EXPECT_EQ(form.postal_code, QString::fromUtf8(c.postal));
        EXPECT_EQ(form.city, QString::fromUtf8(c.city));
        // The online search splits the same where a code is found.
        if (*c.postal) {
            // Rows without a code are left out because the two functions differ there: for "DUBLIN
            // 2" the form keeps one joined address, while the search makes the last line the city.
            const AddressParts search = split_vies_address_for_search(in, country);
            EXPECT_EQ(search.address, form.address);
            EXPECT_EQ(search.postal_code, form.postal_code);
            EXPECT_EQ(search.city, form.city);
        }
    }
}

TEST(AddressSplit, ViesForTheOnlineSearch) {
    auto ie = [](const QString &a) { return split_vies_address_for_search(a, QStringLiteral("IE")); };
    // With no code to find, the last non-blank line becomes the city and the earlier ones are
    // joined, so "A\nB\nC" gives "A, B" and "C". A single line is trimmed and stays the address.
    check(+ie, {
        {"1 RUE A\n\n DUBLIN 2 ", "1 RUE A", "", "DUBLIN 2"},
        {"A\nB\nC", "A, B", "", "C"},
        {" JEDNA LINIA ", "JEDNA LINIA", "", ""},
    });
}
