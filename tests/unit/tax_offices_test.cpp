/*
 * Checks the built-in tax office table against the two official JPK code lists, then its display
 * names and the lookup by code. schema_offices turns a schema into a map sorted by code, which is
 * walked in step with the table, so a missing, extra or misplaced entry shows up. The lookup test
 * compares tax_office_name, find_tax_office and label for the same codes.
 */
#include "logic/tax_offices.h"
#include "support/test_env.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// code -> documented name of the enumeration in an official code-list schema.
QMap<QString, QString> schema_offices(const QString &relative) {
    QFile f(schema_path(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    QXmlStreamReader xml(&f);
    QMap<QString, QString> out;
    QString code;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // The name is nested inside its enumeration, so the code is remembered until the
        // documentation element arrives. Documentation before the first enumeration belongs to no
        // code and is skipped.
        if (xml.name() == QLatin1String("enumeration")) code = xml.attributes().value(QLatin1String("value")).toString();
        else if (xml.name() == QLatin1String("documentation") && !code.isEmpty()) out.insert(code, xml.readElementText());
    }
    // atEnd also turns true after a parse error, so without this check a broken schema would pass
    // for a short list.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}
}  // namespace

TEST(TaxOffices, ListIsTheOfficialOneOfBothJpkSchemas) {
    ASSERT_EQ(TAX_OFFICES.size(), 400u);
    for (const QString &schema : {QStringLiteral("jpk_v7/KodyUrzedowSkarbowych_v8-0E.xsd"),
                                  QStringLiteral("jpk_fa4/KodyUrzedowSkarbowych_v5-0E.xsd")}) {
        const QMap<QString, QString> official = schema_offices(schema);
        // Equal sizes must be certain before the loop, which advances the map's iterator without
        // testing for its end.
        ASSERT_EQ(official.size(), 400) << schema.toStdString();
        // QMap iterates in ascending key order, so the comparison also requires the table to be
        // sorted by code.
        auto it = official.cbegin();
        for (const TaxOffice &office : TAX_OFFICES) {  // same codes, same order, same official names
            ASSERT_EQ(office.code_text(), it.key());
            EXPECT_EQ(QString::fromUtf8(office.official_name), it.value()) << office.code;
            ++it;
        }
    }
}

TEST(TaxOffices, DisplayNamesAreTheOfficialNamesInOrdinaryCase) {
    for (const TaxOffice &office : TAX_OFFICES) {
        const QString name = office.display_name();
        EXPECT_EQ(name.toUpper(), QString::fromUtf8(office.official_name)) << office.code;
        // Rules out a name simply left in capitals, which the comparison above would accept.
        EXPECT_NE(name, name.toUpper()) << office.code;
        EXPECT_TRUE(name.at(0).isUpper()) << office.code;
    }
}

TEST(TaxOffices, LookupByCode) {
    struct Case {
        const char *code;
        const char *name;  // empty: not on the list
    } cases[] = {
        {"0202", "Urząd Skarbowy w Bolesławcu"},
        {"2206", "Drugi Urząd Skarbowy w Gdańsku"},
        {"0271", "Dolnośląski Urząd Skarbowy we Wrocławiu"},
        {"1471", "Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"},
        {"3271", "Zachodniopomorski Urząd Skarbowy w Szczecinie"},  // the last entry
        // Codes of outdated lists that the official schemas reject.
        {"1451", ""}, {"3222", ""}, {"202", ""}, {"02020", ""}, {"", ""},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(tax_office_name(code), QString::fromUtf8(c.name)) << c.code;
        const TaxOffice *office = find_tax_office(code);
        // An unlisted code gives a null pointer here and an empty name above. "202" and "02020"
        // show that a code is neither padded nor cut to fit "0202".
        EXPECT_EQ(office != nullptr, *c.name != 0) << c.code;
        if (office) {
            EXPECT_EQ(office->label(), code + QStringLiteral(" - ") + QString::fromUtf8(c.name));
        }
    }
}
