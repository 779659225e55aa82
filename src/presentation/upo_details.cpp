/*
 * Derives an invoice's KSeF status from what is stored with it, extracts the display fields of a
 * UPO and lays XML out for reading. read_upo_fields parses once and calls field for each value,
 * which searches the tree through first_where, first by namespace and then by tag ending.
 * reindented_xml stands apart and copies tokens from a stream reader to a stream writer.
 */
#include "presentation/upo_details.h"

#include "logic/xml_safety.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <libxml/tree.h>

namespace tarvalo::presentation {

// The order of the tests decides: without a KSeF number nothing else counts, and a purchase is
// Downloaded whether or not it has a UPO.
KsefState ksef_state(const Invoice &invoice) {
    if (invoice.ksef_number.trimmed().isEmpty()) return KsefState::NotSent;
    if (invoice.category == InvoiceCategory::PURCHASE) return KsefState::Downloaded;
    return invoice.upo_xml.trimmed().isEmpty() ? KsefState::AwaitingUpo : KsefState::Confirmed;
}

namespace {
QString name_of(xmlNodePtr n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }
QString prefixed_name_of(xmlNodePtr n) {
    if (n->ns && n->ns->prefix)
        return QString::fromUtf8(reinterpret_cast<const char *>(n->ns->prefix)) + QLatin1Char(':') + name_of(n);
    return name_of(n);
}
QString text_of(xmlNodePtr n) {
    xmlChar *t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

// Searches depth first over the node, its later siblings and their descendants, testing an element
// before its children, so the first hit in document order wins.
xmlNodePtr first_where(xmlNodePtr node, const std::function<bool(xmlNodePtr)> &match) {
    for (xmlNodePtr c = node; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (match(c)) return c;
        if (xmlNodePtr below = first_where(c->children, match)) return below;
    }
    return nullptr;
}

QString field(xmlNodePtr root, const QString &name) {
    if (root->ns && root->ns->href) {
        const xmlNs *ns = root->ns;
        xmlNodePtr hit = first_where(root->children, [&](xmlNodePtr n) {
            return n->ns && xmlStrEqual(n->ns->href, ns->href) && name_of(n) == name;
        });
        if (hit) return text_of(hit);
    }
    // Unlike the first pass, this one can match the root itself, and both "a:NumerFaktury" and
    // "InnyNumerFaktury" would do. An element found empty gives its empty text, not "-".
    xmlNodePtr hit = first_where(root, [&](xmlNodePtr n) { return prefixed_name_of(n).endsWith(name); });
    return hit ? text_of(hit) : QStringLiteral("-");
}
}  // namespace

UpoFields read_upo_fields(const QString &upo_xml) {
    const QString dash = QStringLiteral("-");
    // Ten dashes in the order the struct declares its fields, then an empty parse_error; a field
    // added to the struct shifts this list.
    UpoFields f{dash, dash, dash, dash, dash, dash, dash, dash, dash, dash, {}};
    xmlDocPtr doc = parse_untrusted_xml(upo_xml.toUtf8());
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root) {
        if (doc) xmlFreeDoc(doc);
        f.parse_error = QStringLiteral("dokument UPO nie jest poprawnym XML");
        f.seller_nip = QStringLiteral("Błąd parsowania");
        return f;
    }
    f.seller_nip = field(root, QStringLiteral("NipSprzedawcy"));
    f.ksef_number = field(root, QStringLiteral("NumerKSeFDokumentu"));
    f.invoice_number = field(root, QStringLiteral("NumerFaktury"));
    f.issue_date = field(root, QStringLiteral("DataWystawieniaFaktury"));
    f.sent_date = field(root, QStringLiteral("DataPrzeslaniaDokumentu"));
    f.assigned_date = field(root, QStringLiteral("DataNadaniaNumeruKSeF"));
    f.hash = field(root, QStringLiteral("SkrotDokumentu"));
    f.mode = field(root, QStringLiteral("TrybWysylki"));
    f.receiver = field(root, QStringLiteral("NazwaPodmiotuPrzyjmujacego"));
    f.session_reference = field(root, QStringLiteral("NumerReferencyjnySesji"));
    // "NumerReferencyjnySesji" does not end with "NumerReferencyjny", so this looks for a
    // different element, and only when the first name was not found.
    if (f.session_reference == dash) f.session_reference = field(root, QStringLiteral("NumerReferencyjny"));
    xmlFreeDoc(doc);
    return f;
}

QString reindented_xml(const QString &xml) {
    QXmlStreamReader in(xml);
    in.setNamespaceProcessing(false);  // prefixes and declarations as written
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    bool declared = false;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartDocument()) {
            w.writeStartDocument(QStringLiteral("1.0"));
            declared = true;
            continue;
        }
        if (!declared && in.isStartElement()) {
            w.writeStartDocument(QStringLiteral("1.0"));
            declared = true;
        }
        // Whitespace between tags is the old indentation, which would otherwise be written in
        // addition to the writer's own.
        if (in.isCharacters() && in.isWhitespace()) continue;
        if (in.isDTD() || in.isEntityReference()) continue;
        w.writeCurrentToken(in);
    }
    // After an error the output holds only the part read so far, so the input is returned instead.
    if (in.hasError()) return xml;
    return out.trimmed();
}

}  // namespace tarvalo::presentation
