/*
 * Runs the FA(3) validator over the official samples, a sample lacking a required element and text
 * that is not XML, and looks at the messages it returns. It also checks that the parser for
 * outside documents returns null when a document carries a DTD.
 */
#include "ksef/fa3_validator.h"
#include "logic/xml_safety.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;

namespace {
QByteArray read(const QString &path) {
    QFile f(path);
    // A file that cannot be opened is reported with its path; the function then returns no bytes,
    // which the validator would reject with a less helpful message.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}
const QString kShared = QStringLiteral(TARVALO_TEST_DATA "/official/");
}  // namespace

TEST(XmlValidation, OfficialFa3SamplesAreValidAndBrokenOnesNamed) {
    QDir dir(kShared + QStringLiteral("fa3"));
    const QStringList files = dir.entryList({QStringLiteral("*.xml")});
    // Without this an empty or misplaced directory would let the loop pass with nothing checked.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &f : files) {
        const auto r = ksef::validate_fa3(read(dir.filePath(f)));
        EXPECT_TRUE(r.valid) << f.toStdString() << ": " << r.message().toStdString();
    }
    const auto bad = ksef::validate_fa3(read(kShared + QStringLiteral("FA3_missing_P_15.xml")));
    EXPECT_FALSE(bad.valid);
    // first() must not be called on an empty list, so the test stops here if there is none.
    ASSERT_FALSE(bad.errors.isEmpty());
    EXPECT_TRUE(bad.errors.first().startsWith(QStringLiteral("Wiersz "))) << bad.errors.first().toStdString();
    EXPECT_TRUE(bad.message().contains(QStringLiteral("element"))) << bad.message().toStdString();
}

TEST(XmlValidation, ExternalEntitiesAndNetworkAreNeverLoaded) {
    // A document that tries to pull a local file into its text.
    const QByteArray xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>";
    // Outside documents never carry a DTD: one is refused before parsing.
    EXPECT_EQ(parse_untrusted_xml(xxe), nullptr);

    const auto r = ksef::validate_fa3("not xml at all");
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.message().contains(QStringLiteral("poprawnym XML")));
}
