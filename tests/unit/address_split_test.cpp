// Register addresses split into address, postal code and city.
#include "logic/address_split.h"

#include <gtest/gtest.h>

using namespace tarvalo;

namespace {
struct Case {
    const char *in;
    const char *address;
    const char *postal;
    const char *city;
};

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
    EXPECT_EQ(match_postal_code_city(QStringLiteral(" 00-916  Warszawa ")),
              std::make_optional(std::make_pair(QStringLiteral("00-916"), QStringLiteral("Warszawa"))));
    for (const char *no : {"00916 Warszawa", "0-916 Warszawa", "00-916", "00-916Warszawa", "ul. 00-916 Warszawa"}) {
        EXPECT_FALSE(match_postal_code_city(QString::fromUtf8(no))) << no;
    }
}

TEST(AddressSplit, WhiteListForTheForm) {
    check(split_mf_address_for_form, {
        {"UL. A 1, 00-916 WARSZAWA", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1, LOK. 2, 31-000 KRAKÓW", "UL. A 1, LOK. 2", "31-000", "KRAKÓW"},  // the last comma counts
        {"UL. A 1, WARSZAWA", "UL. A 1, WARSZAWA", "", ""},
        {"ZIELONA 5 KRAKÓW", "ZIELONA 5 KRAKÓW", "", ""},
    });
}

TEST(AddressSplit, WhiteListForTheOnlineSearch) {
    check(split_mf_address_for_search, {
        {"UL. A 1, 00-916 WARSZAWA", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1, WARSZAWA ", "UL. A 1", "", "WARSZAWA"},
        {"ZIELONA 5 KRAKÓW", "ZIELONA 5 KRAKÓW", "", ""},
    });
}

TEST(AddressSplit, ViesForTheForm) {
    auto pl = [](const QString &a) { return split_vies_address_for_form(a, QStringLiteral("PL")); };
    auto de = [](const QString &a) { return split_vies_address_for_form(a, QStringLiteral("DE")); };
    check(+pl, {
        {"UL. A 1\n 00-916 WARSZAWA \n", "UL. A 1", "00-916", "WARSZAWA"},
        {"UL. A 1\nLOK. 2\n00-916 WARSZAWA", "UL. A 1, LOK. 2", "00-916", "WARSZAWA"},
        {"UL. A 1\nWARSZAWA", "UL. A 1, WARSZAWA", "", ""},
        {"00-916 WARSZAWA", "00-916 WARSZAWA", "", ""},  // one line is not split
    });
    check(+de, {{"HAUPTSTR. 1\n10115 BERLIN", "HAUPTSTR. 1, 10115 BERLIN", "", ""}});
}

TEST(AddressSplit, ViesForTheOnlineSearch) {
    check(split_vies_address_for_search, {
        {"1 RUE A\n\n 75002 PARIS ", "1 RUE A", "", "75002 PARIS"},
        {"A\nB\nC", "A, B", "", "C"},
        {" JEDNA LINIA ", "JEDNA LINIA", "", ""},
    });
}
