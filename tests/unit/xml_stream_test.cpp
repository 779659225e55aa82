// The streamed document against libxml2's formatted output of the same tree:
// the form FA(3) documents have always had, byte for byte.
#include "logic/xml_stream.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <memory>

using namespace tarvalo;

namespace {
const char *const kNs = "urn:test";

// libxml2's side: the tree, then its formatted UTF-8 output.
struct Tree {
    // The root must exist before the namespace can be declared on it, and it joins that namespace
    // last. The null prefix makes it the default namespace, so names are written without a prefix.
    // The document owns its nodes, so root and ns are plain pointers that live as long as doc.
    Tree() : doc(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc) {
        root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "Root", nullptr);
        xmlDocSetRootElement(doc.get(), root);
        ns = xmlNewNs(root, BAD_CAST kNs, nullptr);
        xmlSetNs(root, ns);
    }
    xmlNodePtr add(xmlNodePtr parent, const char *name) { return xmlNewChild(parent, ns, BAD_CAST name, nullptr); }
    xmlNodePtr text(xmlNodePtr parent, const char *name, const QString &value) {
        QString kept;  // what XML 1.0 can carry, as the writer keeps it
        // The filter looks at single UTF-16 units, so halves of surrogate pairs pass it. In D83D
        // 0001 DE00 the control is dropped, the halves become neighbours and form U+1F600; the
        // stream must arrive at the same character.
        for (QChar c : value) {
            const ushort u = c.unicode();
            if ((u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && u != 0xFFFE && u != 0xFFFF) kept += c;
        }
        // xmlNewTextChild escapes "&" in the value, whereas xmlNewChild would read it as the start
        // of an entity reference.
        return xmlNewTextChild(parent, ns, BAD_CAST name, BAD_CAST kept.toUtf8().constData());
    }
    QByteArray bytes() {
        xmlChar *mem = nullptr;
        int size = 0;
        // The final 1 asks for indented output. libxml2 allocates the buffer, so it is copied
        // first and then released with xmlFree.
        xmlDocDumpFormatMemoryEnc(doc.get(), &mem, &size, "utf-8", 1);
        QByteArray out(reinterpret_cast<const char *>(mem), size);
        xmlFree(mem);
        return out;
    }
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc;
    xmlNodePtr root;
    xmlNsPtr ns;
};
}  // namespace

TEST(XmlStream, WritesWhatLibxml2WritesForTheSameTree) {
    const QString hostile[] = {
        QStringLiteral("A & B <c> \"d\" 'e'"),
        QStringLiteral("wiersz 1\r\nwiersz 2\ttab"),
        QStringLiteral("Zażółć gęślą jaźń €"),
        QString::fromUtf16(u"emoji \U0001F600 and \U00010348"),
        QString::fromUtf16(u"controls \x01\x08\x0b\x1f and \xfffe\xffff gone"),
        QString::fromUtf16(u"lone \xd800 high and \xdc00 low, \xdc00\xdc01 two low"),
        QString::fromUtf16(u"pair split by a control \xd83d\x01\xde00"),
        QString(),
        QStringLiteral("]]> &amp; &#13;"),
    };
    Tree tree;
    XmlStream stream("Root", kNs);
    XmlElement root = stream.root();

    // From here each element is added twice, to the tree and to the stream, in the same order. The
    // stream cannot go back, so Head has to be complete before Body is opened.
    xmlNodePtr head = tree.add(tree.root, "Head");
    xmlNodePtr code = tree.text(head, "Code", QStringLiteral("FA"));
    xmlNewProp(code, BAD_CAST "system", BAD_CAST "FA (3)");
    xmlNewProp(code, BAD_CAST "version", BAD_CAST "1-0E");
    XmlElement s_head = root.add("Head");
    s_head.text_with_attributes("Code", "FA", {{"system", "FA (3)"}, {"version", "1-0E"}});

    xmlNodePtr body = tree.add(tree.root, "Body");
    XmlElement s_body = root.add("Body");
    // Each text is followed by an empty sibling, so a wrongly closed or escaped value also shows
    // in what comes after it. The null string tests how an element with empty text is written.
    for (const QString &t : hostile) {
        xmlNodePtr line = tree.add(body, "Line");
        tree.text(line, "Text", t);
        tree.add(line, "Empty");
        XmlElement s_line = s_body.add("Line");
        s_line.text("Text", t);
        s_line.add("Empty");
    }
    tree.text(body, "Amount", QStringLiteral("-12.50"));
    s_body.ascii("Amount", "-12.50");
    xmlNodePtr deep = tree.add(tree.add(tree.add(body, "A"), "B"), "C");
    tree.text(deep, "D", QStringLiteral("x"));
    // Four levels are left open here; adding Tail to the root has to close them, and Body too,
    // with the right indentation.
    s_body.add("A").add("B").add("C").text("D", QStringLiteral("x"));
    tree.add(tree.root, "Tail");
    root.add("Tail");

    const QByteArray expected = tree.bytes();
    ASSERT_FALSE(expected.isEmpty());
    // Compared as std::string, so that a mismatch is printed as readable text.
    EXPECT_EQ(stream.finish().toStdString(), expected.toStdString());
}

TEST(XmlStream, AnEmptyRootAndAnElementWrittenAfterItWasClosed) {
    Tree tree;
    XmlStream empty("Root", kNs);
    // finish writes the root even when it was never asked for, in the form libxml2 gives a
    // childless root.
    EXPECT_EQ(empty.finish(), tree.bytes());

    XmlStream stream("Root", kNs);
    XmlElement first = stream.root().add("First");
    first.text("X", QStringLiteral("1"));
    stream.root().add("Second");  // closes First
    // The handle still exists, but its element has ended. Without the exception Y would land
    // inside Second or after it, and the document would be wrong without notice.
    EXPECT_THROW(first.text("Y", QStringLiteral("2")), std::logic_error);
    EXPECT_THROW(first.add("Z"), std::logic_error);
}
