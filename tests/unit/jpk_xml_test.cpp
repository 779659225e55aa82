// A JPK document's bytes against libxml2's formatted output of the same tree:
// the form the files have always had, byte for byte.
#include "logic/jpk_xml.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

using namespace tarvalo;

namespace {
// libxml2 allocates the buffer and sets size. The QByteArray constructor copies those bytes, so
// xmlFree may follow at once. The const_cast is there because the dump function takes a non-const
// xmlDoc.
QByteArray libxml2_bytes(const JpkDocumentWriter &doc) {
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(const_cast<xmlDoc *>(doc.tree()), &mem, &size, "UTF-8", 1);
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}
}  // namespace

TEST(JpkDocumentWriter, WritesWhatLibxml2WritesForItsTree) {
    const QString hostile[] = {
        QStringLiteral("A & B <c> \"d\" 'e' ]]> &amp;"),
        QStringLiteral("wiersz 1\r\nwiersz 2\ttab"),
        QStringLiteral("Zażółć gęślą jaźń € \U0001F600"),
        QString::fromUtf16(u"controls \x01\x0b\x1f and \xfffe gone"),
        QString(),
        QStringLiteral("  blanks around  "),
    };
    JpkDocumentWriter doc(QStringLiteral("urn:form"), QStringLiteral("urn:etd"));
    JpkNode root = doc.root();
    root.text("Kod", QStringLiteral("JPK")).attr("kodSystemowy", QStringLiteral("JPK_FA (4)")).attr("wersja", QStringLiteral("1-0"));
    root.add("Pusty");
    JpkNode body = root.add("Cialo");
    for (const QString &t : hostile) {
        JpkNode line = body.add("Wiersz");
        line.text("Tekst", t);
        line.etd_text("Etd", t);
        line.opt("Opcja", t);
        // This amount has three decimals and is passed without a number of places, while Ilosc
        // below asks for 3 explicitly.
        line.money("Kwota", -1234.565);
        line.money("Ilosc", 0.5, 3);
        line.date("Data", QDate(2026, 3, 7));
        line.date("Brak", QDate());
    }
    body.add("Atrybuty").attr("z", QStringLiteral("<&>\"\n\r\t'"));
    // Deeper than the 60 blanks libxml2 indents by at most.
    JpkNode deep = body;
    // With root at depth 0 and body at 1, the last G stands at depth 36 and Lisc at 37. Two blanks
    // a level would make 74, well past the cap.
    for (int i = 0; i < 35; ++i) deep = deep.add("G");
    deep.text("Lisc", QStringLiteral("x"));
    root.add("Koniec");

    const QByteArray expected = libxml2_bytes(doc);
    // Checked before the comparison, since a dump that failed would leave expected empty and the
    // mismatch below would say nothing about the writer.
    ASSERT_TRUE(expected.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JPK xmlns=\"urn:form\" xmlns:etd=\"urn:etd\">"));
    EXPECT_EQ(doc.bytes().toStdString(), expected.toStdString());
}

TEST(JpkDocumentWriter, ARootWithoutChildrenAndAnAttributeBeyondAscii) {
    JpkDocumentWriter empty(QStringLiteral("urn:form"), QStringLiteral("urn:etd"));
    // With no child the root has no content, the one case where it is written as a single empty
    // tag.
    EXPECT_EQ(empty.bytes(), libxml2_bytes(empty));

    JpkDocumentWriter doc(QStringLiteral("urn:form"), QStringLiteral("urn:etd"));
    doc.root().add("Podmiot").attr("rola", QStringLiteral("Podatnik – główny"));
    doc.root().text("Po", QStringLiteral("1"));
    EXPECT_EQ(doc.bytes().toStdString(), libxml2_bytes(doc).toStdString());
}
