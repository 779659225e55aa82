/*
 * Screens and parses XML from outside the program. parse_untrusted_xml tests size and document
 * type on the raw bytes first, then sees to the process-wide entity loader and hands the bytes to
 * libxml2. ksef_encoding_problem stands apart: it judges the encoding from the bytes and parses
 * nothing.
 */
#include "logic/xml_safety.h"

#include "logic/resources.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <libxml/catalog.h>
#include <mutex>

namespace tarvalo {

namespace {
void ignore_error(void *, xmlErrorPtr) {}
}  // namespace

void ensure_safe_xml_loading() {
    static std::once_flag once;
    // Threads arriving during the first call wait for it to end, so none goes on to parse before
    // the loader is set. A missing catalog file only skips the catalog.
    std::call_once(once, [] {
        xmlInitParser();
        const QString catalog = resource_path(QStringLiteral("schemas/catalog.xml"));
        if (QFileInfo::exists(catalog)) xmlLoadCatalog(catalog.toUtf8().constData());
        // Consults the catalogs first, then refuses any network address.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

bool declares_dtd(const QByteArray &xml) {
    // Walks the prolog: declaration, processing instructions, comments and
    // white space may stand before the root element; so may a document type.
    // UTF-16 text is searched through its low bytes.
    const bool wide = xml.left(4).contains('\0');
    // Dropping the zero bytes turns UTF-16 markup of either byte order into ASCII: 3C 00 21 00
    // becomes "<!".
    const QByteArray text = wide ? QByteArray(xml.left(4 * 1024 * 1024)).replace('\0', QByteArray()) : xml;
    qsizetype i = 0;
    if (text.startsWith("\xEF\xBB\xBF")) i = 3;
    else if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) i = 2;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (text.mid(i, 2) == "<?") {
            const qsizetype end = text.indexOf("?>", i + 2);
            if (end < 0) return false;
            i = end + 2;
        } else if (text.mid(i, 4) == "<!--") {
            const qsizetype end = text.indexOf("-->", i + 4);
            if (end < 0) return false;
            i = end + 3;
        } else {
            // The first other content decides: it is either the document type or already the root
            // element.
            return text.mid(i, 9).toUpper() == "<!DOCTYPE";
        }
    }
    return false;
}

QString ksef_encoding_problem(const QByteArray &xml) {
    if (xml.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("dokument zaczyna się znacznikiem BOM; KSeF przyjmuje tylko UTF-8 bez BOM");
    // UTF-8 XML can hold no zero byte, so one anywhere counts as UTF-16.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF") || xml.contains('\0'))
        return QStringLiteral("dokument jest zapisany w UTF-16; KSeF przyjmuje tylko UTF-8 bez BOM");
    if (xml.startsWith("<?xml")) {
        const qsizetype end = xml.indexOf("?>");
        // Lower case makes the comparisons below ignore case. Without a closing "?>" the first 200
        // bytes stand for the declaration.
        const QByteArray decl = xml.left(end < 0 ? 200 : end).toLower();
        const qsizetype at = decl.indexOf("encoding");
        if (at >= 0) {
            qsizetype q = at + 8;
            while (q < decl.size() && (decl[q] == ' ' || decl[q] == '=')) ++q;
            if (q < decl.size() && (decl[q] == '"' || decl[q] == '\'')) {
                const qsizetype close = decl.indexOf(decl[q], q + 1);
                const QByteArray name = decl.mid(q + 1, close < 0 ? -1 : close - q - 1);
                if (name != "utf-8" && name != "utf8")
                    return QStringLiteral("dokument jest zapisany w kodowaniu %1; KSeF przyjmuje tylko UTF-8 bez BOM")
                        .arg(QString::fromLatin1(name.toUpper()));
            }
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(xml);
    if (utf8.hasError())
        return QStringLiteral("dokument zawiera bajty niepoprawne w UTF-8; KSeF przyjmuje tylko UTF-8 bez BOM");
    return {};
}

xmlDocPtr parse_untrusted_xml(const QByteArray &xml, xmlStructuredErrorFunc handler, void *ctx) {
    // The size is tested first, so an oversized document is not even walked; the limit also keeps
    // the cast to int below in range.
    if (xml.size() > kMaxXmlBytes || declares_dtd(xml)) return nullptr;
    ensure_safe_xml_loading();
    xmlParserCtxtPtr pctx = xmlNewParserCtxt();
    if (!pctx) return nullptr;
    // Errors go to the caller's handler, or nowhere (never to standard error).
    xmlSetStructuredErrorFunc(ctx, handler ? handler : ignore_error);
    // Neither entity substitution nor DTD loading is among the options; adding XML_PARSE_NOENT or
    // XML_PARSE_DTDLOAD would change that.
    xmlDocPtr doc = xmlCtxtReadMemory(pctx, xml.constData(), static_cast<int>(xml.size()), "document.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    // The handler lives outside the parser context, so it is cleared here lest a later error reach
    // a `ctx` that is gone. A handler set before this call is not restored.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(pctx);
    return doc;
}

}  // namespace tarvalo
