// Reading VIES answers: the element walk, "---" blanks, and refusal of what an
// outside document must not make the parser do.
#include "vies/client.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;

namespace {
// Wraps the given elements in a SOAP envelope that binds the prefix ns2. Callers have to use that
// prefix, or none, for the result to be well-formed.
QByteArray answer(const QString &inner) {
    return ("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<ns2:checkVatResponse xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">" +
            inner + "</ns2:checkVatResponse></env:Body></env:Envelope>")
        .toUtf8();
}
}  // namespace

TEST(ViesResponse, ReadsValidNameAndAddressAndBlanksDashes) {
    ViesResult r = ViesClient::parse_response(answer(
        "<ns2:countryCode>PL</ns2:countryCode><ns2:valid>true</ns2:valid><ns2:name>FIRMA</ns2:name>"
        "<ns2:address>UL. A 1\n00-001 MIASTO</ns2:address>"));
    ASSERT_TRUE(r.success);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.name, QStringLiteral("FIRMA"));
    // The line break inside the address is kept.
    EXPECT_EQ(r.address, QStringLiteral("UL. A 1\n00-001 MIASTO"));

    r = ViesClient::parse_response(answer("<ns2:valid>true</ns2:valid><ns2:name>---</ns2:name><ns2:address>---</ns2:address>"));
    EXPECT_TRUE(r.success && r.valid);
    // VIES writes "---" for data a member state does not disclose; it must not reach an invoice as
    // a name.
    EXPECT_TRUE(r.name.isEmpty());
    EXPECT_TRUE(r.address.isEmpty());

    // Only exactly "true" is valid; absent elements leave the fields empty.
    r = ViesClient::parse_response(answer("<ns2:valid>TRUE</ns2:valid>"));
    // success tells that the answer could be read, valid what it said about the number, so an
    // unconfirmed number is still a success.
    EXPECT_TRUE(r.success);
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.name.isEmpty());
}

TEST(ViesResponse, NotXmlIsAFailureWithTheParsersText) {
    // No input at all, tags left open, and text without a root element: three ways of not being a
    // document.
    for (const QByteArray &body : {QByteArray(), QByteArray("<html><body>oops"), QByteArray("plain text")}) {
        const ViesResult r = ViesClient::parse_response(body);
        EXPECT_FALSE(r.success) << body.constData();
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Niepoprawny dokument XML: "))) << r.error.toStdString();
    }
}

TEST(ViesResponse, ExternalEntitiesAreNeverRead) {
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    QFile f(secret);
    // The file must really exist; otherwise the checks below would hold simply because there was
    // nothing to read.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("TAJNE");
    f.close();
    const QByteArray body = "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
                            "\">]><e><name>&x;</name><valid>true</valid></e>";
    const ViesResult r = ViesClient::parse_response(body);
    // The document is refused as a whole, even though its valid element says true.
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.name.contains(QStringLiteral("TAJNE")));
    // The error text is checked as well, since a parser's message could quote the expanded entity.
    EXPECT_FALSE(r.error.contains(QStringLiteral("TAJNE")));
}
