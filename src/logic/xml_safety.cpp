#include "logic/xml_safety.h"

#include "logic/resources.h"

#include <QFileInfo>
#include <libxml/catalog.h>
#include <mutex>

namespace tarvalo {

namespace {
void ignore_error(void *, xmlErrorPtr) {}
}  // namespace

void ensure_safe_xml_loading() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        const QString catalog = resource_path(QStringLiteral("schemas/catalog.xml"));
        if (QFileInfo::exists(catalog)) xmlLoadCatalog(catalog.toUtf8().constData());
        // Consults the catalogs first, then refuses any network address.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

xmlDocPtr parse_untrusted_xml(const QByteArray &xml, xmlStructuredErrorFunc handler, void *ctx) {
    ensure_safe_xml_loading();
    xmlParserCtxtPtr pctx = xmlNewParserCtxt();
    if (!pctx) return nullptr;
    // Errors go to the caller's handler, or nowhere (never to standard error).
    xmlSetStructuredErrorFunc(ctx, handler ? handler : ignore_error);
    xmlDocPtr doc = xmlCtxtReadMemory(pctx, xml.constData(), static_cast<int>(xml.size()), "document.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(pctx);
    return doc;
}

}  // namespace tarvalo
