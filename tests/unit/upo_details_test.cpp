// The UPO fields of the KSeF tab, the KSeF state of an invoice and the
// re-indented UPO text.
#include "presentation/upo_details.h"
#include "support/qt_print.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::presentation;

namespace {

QString official_upo() {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/ksef/upo-faktura.xml"));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

TEST(UpoDetails, FieldsFromNamespacedPlainAndBrokenUpos) {
    const UpoFields f = read_upo_fields(official_upo());
    EXPECT_EQ(f.seller_nip, QStringLiteral("5265877635"));
    EXPECT_EQ(f.ksef_number, QStringLiteral("5265877635-20250916-0200A0D6723E-C2"));
    EXPECT_EQ(f.invoice_number, QStringLiteral("FA/XVQUD-9997622510/04/2027"));
    EXPECT_EQ(f.issue_date, QStringLiteral("2025-09-16"));
    // Times are passed on as written, with milliseconds and offset, and not converted to local
    // time.
    EXPECT_EQ(f.sent_date, QStringLiteral("2025-09-16T11:05:40.841+02:00"));
    EXPECT_EQ(f.assigned_date, QStringLiteral("2025-09-16T11:05:41.045+02:00"));
    // The hash stays in ordinary base64 with "+" and "=", unlike the base64url form in the
    // verification links.
    EXPECT_EQ(f.hash, QStringLiteral("GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8="));
    EXPECT_EQ(f.mode, QStringLiteral("Online"));
    EXPECT_EQ(f.receiver, QStringLiteral("Ministerstwo Finansów - środowisko testowe (TE)"));
    EXPECT_EQ(f.session_reference, QStringLiteral("36950822-93-9D5A28BFDA-47C899773E-5C"));

    // No namespace: the tag names still match; only NumerReferencyjny is the session reference.
    const UpoFields plain = read_upo_fields(QStringLiteral(
        "<Potwierdzenie><NumerReferencyjny>REF-1</NumerReferencyjny><Dokument><NipSprzedawcy>1111111111"
        "</NipSprzedawcy></Dokument></Potwierdzenie>"));
    EXPECT_EQ(plain.seller_nip, QStringLiteral("1111111111"));
    EXPECT_EQ(plain.session_reference, QStringLiteral("REF-1"));
    // A field whose element is absent reads "-", not an empty string.
    EXPECT_EQ(plain.ksef_number, QStringLiteral("-"));

    // Prefixed tags under another namespace: the suffix match finds them.
    const UpoFields prefixed = read_upo_fields(QStringLiteral(
        "<u:Potwierdzenie xmlns:u=\"urn:x\" xmlns:v=\"urn:y\"><v:NumerFaktury>F/1</v:NumerFaktury></u:Potwierdzenie>"));
    EXPECT_EQ(prefixed.invoice_number, QStringLiteral("F/1"));

    const UpoFields broken = read_upo_fields(QStringLiteral("<Potwierdzenie><a></Potwierdzenie>"));
    // The closing tag does not match the open a element, so parsing fails. The seller NIP field
    // then carries the message to show, the KSeF number keeps its "-", and parse_error holds the
    // details.
    EXPECT_EQ(broken.seller_nip, QStringLiteral("Błąd parsowania"));
    EXPECT_EQ(broken.ksef_number, QStringLiteral("-"));
    EXPECT_FALSE(broken.parse_error.isEmpty());
}

TEST(UpoDetails, StatesAndIndentation) {
    // One invoice is changed step by step, so each state differs from the one before by a single
    // field: first the KSeF number, then the UPO, then the category.
    Invoice inv;
    EXPECT_EQ(ksef_state(inv), KsefState::NotSent);
    inv.ksef_number = QStringLiteral("5265877635-20250916-0200A0D6723E-C2");
    EXPECT_EQ(ksef_state(inv), KsefState::AwaitingUpo);
    inv.upo_xml = official_upo();
    EXPECT_EQ(ksef_state(inv), KsefState::Confirmed);
    inv.category = InvoiceCategory::PURCHASE;
    // The number and the UPO are still set, so the category takes precedence: a purchase counts as
    // downloaded even with a UPO present.
    EXPECT_EQ(ksef_state(inv), KsefState::Downloaded);

    const QString text = reindented_xml(QStringLiteral("<a><b><c>x</c></b></a>"));
    // Four spaces per level. An element holding just text stays on one line, so its value gains no
    // whitespace, and no line break follows the root's end tag.
    EXPECT_EQ(text, QStringLiteral("<?xml version=\"1.0\"?>\n<a>\n    <b>\n        <c>x</c>\n    </b>\n</a>"));
    // Text that is not well-formed comes back unchanged, so it can still be shown.
    EXPECT_EQ(reindented_xml(QStringLiteral("<a><b></a>")), QStringLiteral("<a><b></a>"));
    // The document's own namespace declaration and prefixes are kept as written.
    EXPECT_TRUE(reindented_xml(official_upo())
                    .startsWith(QStringLiteral("<?xml version=\"1.0\"?>\n<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/"
                                               "KSeF/v4-3\">\n    <NazwaPodmiotuPrzyjmujacego>Ministerstwo")));
}

}  // namespace
