/*
 * Parses an XML document once and answers XPath queries on it through libxml2. Each query passes
 * through each_node, which builds its own evaluation context, binds the stored prefixes and hands
 * the matched nodes to a lambda that gathers texts, a count or child names. The parsed tree and
 * the prefix list are all that queries share, and the tree lives until the destructor.
 */
#include "support/xml_query.h"

#include "logic/xml_safety.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace tarvalo::test {

namespace {
// Runs `xpath` and hands each matched node to `fn`.
template <class F>
void each_node(xmlDocPtr doc, const QList<QPair<QByteArray, QByteArray>> &ns, const QString &xpath, F fn) {
    if (!doc) return;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    for (const auto &p : ns) xmlXPathRegisterNs(ctx, BAD_CAST p.first.constData(), BAD_CAST p.second.constData());
    const QByteArray expr = xpath.toUtf8();
    // The result is null for an expression that cannot be evaluated, and nodesetval is null when
    // it yields a number or a string, as count(//a) does. Both end as "nothing matched".
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST expr.constData(), ctx);
    if (obj && obj->nodesetval) {
        for (int i = 0; i < obj->nodesetval->nodeNr; ++i) fn(obj->nodesetval->nodeTab[i]);
    }
    if (obj) xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
}

QString node_text(xmlNodePtr n) {
    // libxml2 returns a newly allocated string here, so it is freed once Qt has copied it.
    xmlChar *c = xmlNodeGetContent(n);
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(c));
    xmlFree(c);
    return s;
}
}  // namespace

XmlQuery::XmlQuery(const QByteArray &xml, const QList<QPair<QString, QString>> &namespaces) {
    doc_ = parse_untrusted_xml(xml);
    for (const auto &p : namespaces) namespaces_.append({p.first.toUtf8(), p.second.toUtf8()});
}

XmlQuery::~XmlQuery() {
    if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

QString XmlQuery::text(const QString &xpath) const {
    const QStringList all = texts(xpath);
    return all.isEmpty() ? QString() : all.first();
}

QStringList XmlQuery::texts(const QString &xpath) const {
    QStringList out;
    each_node(static_cast<xmlDocPtr>(doc_), namespaces_, xpath, [&out](xmlNodePtr n) { out << node_text(n); });
    return out;
}

int XmlQuery::count(const QString &xpath) const {
    int n = 0;
    each_node(static_cast<xmlDocPtr>(doc_), namespaces_, xpath, [&n](xmlNodePtr) { ++n; });
    return n;
}

QStringList XmlQuery::child_names(const QString &xpath) const {
    QStringList out;
    bool first = true;
    each_node(static_cast<xmlDocPtr>(doc_), namespaces_, xpath, [&](xmlNodePtr n) {
        // each_node cannot be stopped early, so the matches after the first are skipped here.
        if (!first) return;
        first = false;
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) out << QString::fromUtf8(reinterpret_cast<const char *>(c->name));
        }
    });
    return out;
}

}  // namespace tarvalo::test
