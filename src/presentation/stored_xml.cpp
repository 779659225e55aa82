/*
 * Reads single values from stored XML in two independent ways. element_on_line searches the raw
 * text with patterns and needs no parsed document, while footer_texts and element_at_path build a
 * libxml2 tree and walk it by local names. The nodes belong to that tree, so their text is copied
 * into a QString before the DocPtr frees it.
 */
#include "presentation/stored_xml.h"

#include "logic/xml_safety.h"

#include <QRegularExpression>
#include <libxml/tree.h>
#include <memory>

namespace tarvalo::presentation {

namespace {
struct DocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr parse(const QString &xml) {
    if (xml.trimmed().isEmpty()) return nullptr;
    return DocPtr(parse_untrusted_xml(xml.toUtf8()));
}

QString local_name(xmlNodePtr n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }

// Joins the text of the node and all its descendants. libxml2 allocates the buffer for it, so it
// must go back through xmlFree.
QString node_text(xmlNodePtr n) {
    xmlChar *t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

// Compares direct children only and takes the first match; a null parent gives null, so a missing
// root needs no check before the call.
xmlNodePtr child_named(xmlNodePtr parent, const QString &name) {
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && local_name(c) == name) return c;
    return nullptr;
}

QString decode_entities(QString s) {
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        bool ok = false;
        // An "x" selects base 16, so "&#x41;" and "&#65;" both give "A"; digits that do not
        // convert, such as "&#1F;" read in base 10, stay as written.
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        out += ok ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1) : m.captured(0);
        last = m.capturedEnd();
    }
    out += s.mid(last);
    // "&amp;" comes last: "&amp;lt;" stands for the literal text "&lt;", and decoding the
    // ampersand first would turn it into "<".
    out.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// Text between an opening tag matched by `open` and the closing tag `close`
// after it, when no line break lies between them.
QString between_on_line(const QString &xml, const QRegularExpression &open, const QString &close_pattern) {
    const auto m = open.match(xml);
    if (!m.hasMatch()) return {};
    // The captured prefix goes into the closing tag, so "<p:name>" ends only at "</p:name>"; for a
    // plain tag the group is empty.
    const QString close = close_pattern.arg(m.captured(1));
    const qsizetype start = m.capturedEnd();
    const qsizetype end = xml.indexOf(close, start);
    if (end < 0) return {};
    const QString text = xml.mid(start, end - start);
    if (text.contains(QLatin1Char('\n'))) return {};
    return decode_entities(text);
}
}  // namespace

QString element_on_line(const QString &xml, const QString &name) {
    const QString n = QRegularExpression::escape(name);
    QString plain = between_on_line(xml, QRegularExpression(QStringLiteral("<()%1>").arg(n)),
                                    QStringLiteral("</%1") + name + QStringLiteral(">"));
    if (!plain.isNull()) return plain;
    return between_on_line(xml, QRegularExpression(QStringLiteral("<([A-Za-z_][\\w.-]*:)%1>").arg(n)),
                           QStringLiteral("</%1") + name + QStringLiteral(">"));
}

QStringList footer_texts(const QString &xml) {
    QStringList out;
    DocPtr doc = parse(xml);
    if (!doc) return out;
    xmlNodePtr stopka = child_named(xmlDocGetRootElement(doc.get()), QStringLiteral("Stopka"));
    for (xmlNodePtr c = stopka ? stopka->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || local_name(c) != QLatin1String("Informacje")) continue;
        for (xmlNodePtr t = c->children; t; t = t->next)
            if (t->type == XML_ELEMENT_NODE && local_name(t) == QLatin1String("StopkaFaktury")) out << node_text(t);
    }
    return out;
}

QString element_at_path(const QString &xml, const QString &path) {
    DocPtr doc = parse(xml);
    if (!doc) return {};
    xmlNodePtr node = xmlDocGetRootElement(doc.get());
    // Each step commits to the first match: when the first Podmiot1 lacks the next name, later
    // siblings are not tried and the result is null.
    for (const QString &step : path.split(QLatin1Char('/'))) {
        node = child_named(node, step);
        if (!node) return {};
    }
    return node_text(node);
}

}  // namespace tarvalo::presentation
