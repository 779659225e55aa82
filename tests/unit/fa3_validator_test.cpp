// The validation service names what is wrong in Polish, with line and element.
#include "ksef/fa3_validator.h"
#include "ksef/xml_generator.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::ksef;
using namespace tarvalo::test;

namespace {
// Generates a document that passes validation, damages one spot by text replacement and checks the
// Polish error that comes back. This helper builds the good document with a chosen number of item
// lines, each 10.00 net at 23%, so the gross total is 12.30 per line. The expected line number is
// counted in the damaged text itself, so it does not depend on the generator's layout. The last
// test skips documents and calls the message functions directly.
QString valid_document(int lines = 1) {
    Contractor buyer = domestic_contractor();
    InvoiceDraft d = invoice_draft(InvoiceKind::Transfer, sample_company(), buyer, QStringLiteral("FV/1/2026"));
    d.items.clear();
    for (int i = 0; i < lines; ++i) d.items.push_back(make_item(QStringLiteral("Pozycja"), 1, 10.0, 0.23));
    d.invoice.total_gross = 12.3 * lines;
    InvoiceSources src;
    src.invoice = d.invoice;
    src.items = d.items;
    return KsefXmlGenerator::generate_invoice_xml(src, sample_company());
}

// Counts the line breaks before the first match and adds one, since lines are numbered from 1. The
// needle must occur in the text: otherwise indexOf gives -1, left(-1) returns the whole string and
// the result is the last line.
int line_of(const QString &xml, const QString &needle) {
    return int(xml.left(xml.indexOf(needle)).count(QLatin1Char('\n'))) + 1;
}
}  // namespace

TEST(Fa3Validator, BrokenDocumentsGetPolishErrorsWithLineAndElement) {
    const QString good = valid_document();
    // If the undamaged document failed, the errors below would prove nothing about the damage, so
    // the test stops here.
    ASSERT_TRUE(validate_fa3(good.toUtf8()).valid) << validate_fa3(good.toUtf8()).message().toStdString();
    struct Case { const char *from; const char *to; const char *element; const char *polish; };
    // The element named is where validation notices the problem, which need not be the damaged
    // one. With P_15 removed, the next element, Adnotacje, is reported as unexpected. With GV
    // removed from the end of Podmiot2 no later sibling exists, so the parent is reported as
    // incomplete.
    const Case cases[] = {
        {"<P_15>12.30</P_15>", "", "Adnotacje", "element nieoczekiwany w tym miejscu; oczekiwano jednego z:"},
        {"<P_15>12.30", "<P_15>12.305", "P_15", "ma więcej miejsc po przecinku niż dozwolone 2"},
        {"<NIP>5265877635", "<NIP>0265877635", "NIP", "wartość '0265877635' nie pasuje do wzorca"},
        {"<P_12>23", "<P_12>0", "P_12", "wartość '0' nie należy do wartości dozwolonych: '23', '22'"},
        {"<P_2>FV/1/2026", "<P_2>", "P_2", "wartość ma długość 0, a najmniejsza dozwolona długość to 1"},
        {"<P_1>2026-03-02", "<P_1>2051-03-02", "P_1", "jest większa od największej dozwolonej ('2050-01-01')"},
        {"<P_8B>1.00", "<P_8B>jeden", "P_8B", "wartość 'jeden' nie jest poprawną wartością typu TIlosci"},
        {"kodSystemowy=\"FA (3)\"", "kodSystemowy=\"FA (2)\"", "KodFormularza", "wartość 'FA (2)' różni się od wymaganej 'FA (3)'"},
        {"<JST>2</JST>", "<JST>2</JST><Inne/>", "Inne", "element nieoczekiwany w tym miejscu; oczekiwano: GV"},
        {"<Naglowek>", "<Naglowek>tekst", "Naglowek", "tylko elementy podrzędne, nie tekst"},
        {"<GV>2</GV>", "", "Podmiot2", "brak wymaganego elementu podrzędnego: GV"},
    };
    for (const Case &c : cases) {
        QString bad = good;
        // An empty replacement deletes the text. A search text the generator no longer writes
        // would leave the document valid, and the check for an invalid result would then fail.
        bad.replace(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        const XmlValidationResult r = validate_fa3(bad.toUtf8());
        // Adds the search text to failures in this round, as the messages below do not show which
        // case was running.
        SCOPED_TRACE(c.from);
        EXPECT_FALSE(r.valid);
        ASSERT_FALSE(r.errors.isEmpty());
        // Only the first error is checked, since one damaged spot may lead to more.
        const QString first = r.errors.first();
        EXPECT_TRUE(first.contains(QStringLiteral(", element %1: ").arg(QString::fromLatin1(c.element)))) << first.toStdString();
        EXPECT_TRUE(first.contains(QString::fromUtf8(c.polish))) << first.toStdString();
        // Namespace addresses that qualify element names must not reach the user's message.
        EXPECT_FALSE(first.contains(QStringLiteral("http://"))) << first.toStdString();
    }
    // The line is the element's own.
    QString bad = good;
    bad.replace(QStringLiteral("<P_12>23"), QStringLiteral("<P_12>99"));
    const auto r = validate_fa3(bad.toUtf8());
    ASSERT_FALSE(r.errors.isEmpty());
    EXPECT_TRUE(r.errors.first().startsWith(QStringLiteral("Wiersz %1, element P_12").arg(line_of(bad, "<P_12>99"))))
        << r.errors.first().toStdString();
}

TEST(Fa3Validator, MalformedXmlAndLinesBeyond65535) {
    const QString good = valid_document();
    QString cut = good;
    // Leaves Fa open, so the parser meets the closing tag of Faktura first. This is a
    // well-formedness error, not a broken document rule.
    cut.remove(QStringLiteral("</Fa>"));
    const auto r = validate_fa3(cut.toUtf8());
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.message().contains(QStringLiteral("zamknięto znacznikiem Faktura"))) << r.message().toStdString();

    // 8000 lines make a document of more than 65535 lines; the error points past it.
    QString big = valid_document(8000);
    // Damages the last item, because only an error near the end lies past the limit. The 8 in the
    // replacement is the length of the search text, so no other item changes.
    const int last = big.lastIndexOf(QStringLiteral("<P_12>23"));
    big.replace(last, 8, QStringLiteral("<P_12>77"));
    const int line = line_of(big, QStringLiteral("<P_12>77"));
    // 65535 is the largest 16-bit number. Should the generator write fewer lines per item, this
    // stops the test instead of letting it pass without reaching that range.
    ASSERT_GT(line, 65535);
    const auto rb = validate_fa3(big.toUtf8());
    ASSERT_FALSE(rb.errors.isEmpty());
    EXPECT_TRUE(rb.errors.first().startsWith(QStringLiteral("Wiersz %1, element P_12").arg(line)))
        << rb.errors.first().toStdString();
}

TEST(Fa3Validator, UnknownMessagesStayReadable) {
    // A message with no translation keeps its original wording after the Polish prefix, while the
    // element part with its namespace is cut off.
    EXPECT_EQ(polish_xml_error(QStringLiteral("Element '{http://x/}A': Something new.")),
              QStringLiteral("błąd: Something new."));
    EXPECT_EQ(polish_xml_error(QStringLiteral("Element '{http://x/}A', attribute 'b': The attribute 'b' is not allowed.")),
              QStringLiteral("atrybut b jest niedozwolony"));
    // An empty element name leaves out the element part, so the line number is followed directly
    // by the colon.
    EXPECT_EQ(describe_xml_error(3, QString(), QStringLiteral("Document is empty")),
              QStringLiteral("Wiersz 3: dokument jest pusty"));
}
