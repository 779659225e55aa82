/*
 * Checks a downloaded receipt and takes two times from the entry of one invoice. read_upo tests
 * the size and the raw bytes before it parses, then the root element, then searches the entries
 * for the number. Each failed test throws KsefError, so a returned UpoFacts means that the invoice
 * was listed.
 */
#include "ksef/upo_document.h"

#include "ksef/iso_time.h"
#include "ksef/ksef_error.h"
#include "logic/xml_safety.h"

#include <libxml/tree.h>
#include <memory>

namespace tarvalo::ksef {

namespace {

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// Compares the local name only, so the namespace and its prefix play no part.
bool named(xmlNodePtr n, const char *name) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// Text of the first child of that name, trimmed; a missing child and an empty one both give an
// empty string.
QString child_text(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (!named(c, name)) continue;
        xmlChar *content = xmlNodeGetContent(c);
        const QString s = QString::fromUtf8(reinterpret_cast<const char *>(content)).trimmed();
        // xmlNodeGetContent returns a copy that the caller must free.
        xmlFree(content);
        return s;
    }
    return {};
}

}  // namespace

UpoFacts read_upo(const QByteArray &upo, const QString &ksef_number) {
    if (upo.size() > kMaxUpoBytes) throw KsefError(QStringLiteral("Dokument UPO jest za duży (%1 bajtów).").arg(upo.size()));
    // Refused unread: a DTD's entities can make a small file cost minutes to parse.
    if (declares_dtd(upo)) throw KsefError(QStringLiteral("Dokument UPO zawiera niedozwoloną deklarację DTD."));
    std::unique_ptr<xmlDoc, DocFree> doc(parse_untrusted_xml(upo));
    if (!doc) throw KsefError(QStringLiteral("Pobrany dokument UPO nie jest poprawnym XML."));
    // Looks at the parsed tree too, independently of the byte search above.
    if (doc->intSubset || doc->extSubset) throw KsefError(QStringLiteral("Dokument UPO zawiera niedozwoloną deklarację DTD."));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!named(root, "Potwierdzenie")) throw KsefError(QStringLiteral("Pobrany dokument nie jest UPO."));
    for (xmlNodePtr d = root->children; d; d = d->next) {
        // A receipt may list many invoices; the others are passed over.
        if (!named(d, "Dokument") || child_text(d, "NumerKSeFDokumentu") != ksef_number) continue;
        return {parse_iso_datetime(child_text(d, "DataPrzeslaniaDokumentu")),
                parse_iso_datetime(child_text(d, "DataNadaniaNumeruKSeF"))};
    }
    throw KsefError(QStringLiteral("Pobrane UPO nie dotyczy faktury %1.").arg(ksef_number));
}

}  // namespace tarvalo::ksef
