#include "logic/jpk_xml.h"

#include "ksef/fa3_validator.h"
#include "logic/jpk_error.h"
#include "logic/money.h"

#include <QDateTime>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

namespace tarvalo {

namespace {
bool xml_char(char16_t u) { return (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && u != 0xFFFE && u != 0xFFFF; }

QByteArray xml_text(const QString &value) {
    // Characters XML 1.0 cannot carry are left out rather than breaking the file.
    if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return xml_char(c.unicode()); })) return value.toUtf8();
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (xml_char(c.unicode())) out += c;
    }
    return out.toUtf8();
}

// The tree written as libxml2's formatted UTF-8 output writes it, byte for
// byte, without its output buffers and encoders (most of a large file's
// saving time went there): what is written is the very tree that was
// validated. False for a node this writer never makes (mixed content,
// comments, a non-ASCII attribute): such a tree is left to libxml2.
class TreeBytes {
public:
    explicit TreeBytes(std::string &out) : out_(out) {}

    bool element(const xmlNode *n, int depth) {
        // libxml2 indents by at most 60 blanks.
        out_.append(std::min<std::size_t>(60, 2 * static_cast<std::size_t>(depth)), ' ');
        out_ += '<';
        name(n);
        for (const xmlNs *ns = n->nsDef; ns; ns = ns->next) {
            if (!ns->href || std::strchr(reinterpret_cast<const char *>(ns->href), '"')) return false;
            out_.append(" xmlns");
            if (ns->prefix) out_.append(1, ':').append(reinterpret_cast<const char *>(ns->prefix));
            out_.append("=\"").append(reinterpret_cast<const char *>(ns->href)).append(1, '"');
        }
        for (const xmlAttr *a = n->properties; a; a = a->next) {
            out_ += ' ';
            if (a->ns && a->ns->prefix) out_.append(reinterpret_cast<const char *>(a->ns->prefix)).append(1, ':');
            out_.append(reinterpret_cast<const char *>(a->name)).append("=\"");
            for (const xmlNode *t = a->children; t; t = t->next) {
                if (t->type != XML_TEXT_NODE || !attribute_text(t->content)) return false;
            }
            out_ += '"';
        }
        const xmlNode *first = n->children;
        if (!first) {
            out_.append("/>");
            return true;
        }
        out_ += '>';
        if (first->type == XML_TEXT_NODE) {
            for (const xmlNode *t = first; t; t = t->next) {
                if (t->type != XML_TEXT_NODE || t->name == xmlStringTextNoenc) return false;
                text(t->content);
            }
        } else {
            out_ += '\n';
            for (const xmlNode *c = first; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE || !element(c, depth + 1)) return false;
                out_ += '\n';
            }
            out_.append(std::min<std::size_t>(60, 2 * static_cast<std::size_t>(depth)), ' ');
        }
        out_.append("</");
        name(n);
        out_ += '>';
        return true;
    }

private:
    void name(const xmlNode *n) {
        if (n->ns && n->ns->prefix) out_.append(reinterpret_cast<const char *>(n->ns->prefix)).append(1, ':');
        out_.append(reinterpret_cast<const char *>(n->name));
    }

    void text(const xmlChar *content) {
        if (!content) return;
        const char *p = reinterpret_cast<const char *>(content);
        for (const char *run = p;; ++p) {
            const char c = *p;
            if (c != '\0' && c != '<' && c != '>' && c != '&' && c != '\r') continue;
            out_.append(run, static_cast<std::size_t>(p - run));
            if (c == '\0') return;
            out_.append(c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : "&#13;");
            run = p + 1;
        }
    }

    bool attribute_text(const xmlChar *content) {
        for (const unsigned char *p = content; p && *p; ++p) {
            switch (*p) {
            case '<': out_.append("&lt;"); break;
            case '>': out_.append("&gt;"); break;
            case '&': out_.append("&amp;"); break;
            case '"': out_.append("&quot;"); break;
            case '\n': out_.append("&#10;"); break;
            case '\r': out_.append("&#13;"); break;
            case '\t': out_.append("&#9;"); break;
            default:
                if (*p >= 0x80) return false;
                out_ += static_cast<char>(*p);
            }
        }
        return true;
    }

    std::string &out_;
};
}  // namespace

JpkNode JpkNode::add(const char *name) { return {xmlNewChild(node_, ns_, BAD_CAST name, nullptr), ns_, etd_}; }

JpkNode JpkNode::text(const char *name, const QString &value) {
    const QByteArray v = xml_text(value);
    return {xmlNewTextChild(node_, ns_, BAD_CAST name, BAD_CAST v.constData()), ns_, etd_};
}

JpkNode JpkNode::etd_text(const char *name, const QString &value) {
    const QByteArray v = xml_text(value);
    return {xmlNewTextChild(node_, etd_, BAD_CAST name, BAD_CAST v.constData()), ns_, etd_};
}

JpkNode JpkNode::money(const char *name, double value, int decimals) {
    // Written from the formatter's bytes: amounts are most of a file's texts.
    const MoneyText t = money_text(value, decimals);
    char text[sizeof t.data + 1];
    std::memcpy(text, t.data, static_cast<std::size_t>(t.size));
    text[t.size] = '\0';
    return {xmlNewTextChild(node_, ns_, BAD_CAST name, BAD_CAST text), ns_, etd_};
}

JpkNode JpkNode::date(const char *name, const QDate &value) {
    const int y = value.year();
    if (!value.isValid() || y < 1000 || y > 9999) return text(name, value.toString(QStringLiteral("yyyy-MM-dd")));
    const int m = value.month(), d = value.day();
    const char text[] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), '-',
                         char('0' + m / 10), char('0' + m % 10), '-', char('0' + d / 10), char('0' + d % 10), '\0'};
    return {xmlNewTextChild(node_, ns_, BAD_CAST name, BAD_CAST text), ns_, etd_};
}

JpkNode JpkNode::attr(const char *name, const QString &value) {
    const QByteArray v = xml_text(value);
    xmlNewProp(node_, BAD_CAST name, BAD_CAST v.constData());
    return *this;
}

void JpkNode::opt(const char *name, const QString &value) {
    if (!value.isEmpty()) text(name, value);
}

JpkDocumentWriter::JpkDocumentWriter(const QString &form_namespace, const QString &etd_namespace) {
    doc_ = xmlNewDoc(BAD_CAST "1.0");
    // Element and attribute names are interned once rather than copied into every node.
    doc_->dict = xmlDictCreate();
    root_ = xmlNewDocNode(doc_, nullptr, BAD_CAST "JPK", nullptr);
    xmlDocSetRootElement(doc_, root_);
    const QByteArray ns = form_namespace.toUtf8();
    const QByteArray etd = etd_namespace.toUtf8();
    ns_ = xmlNewNs(root_, BAD_CAST ns.constData(), nullptr);
    etd_ = xmlNewNs(root_, BAD_CAST etd.constData(), BAD_CAST "etd");
    xmlSetNs(root_, ns_);
}

JpkDocumentWriter::~JpkDocumentWriter() { xmlFreeDoc(doc_); }

JpkNode JpkDocumentWriter::root() { return {root_, ns_, etd_}; }

QByteArray JpkDocumentWriter::bytes() const {
    std::string written;
    written.reserve(1 << 16);
    written.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (doc_->children == root_ && !root_->next && TreeBytes(written).element(root_, 0)) {
        written += '\n';
        return QByteArray(written.data(), static_cast<qsizetype>(written.size()));
    }
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc_, &mem, &size, "UTF-8", 1);
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}

void JpkDocumentWriter::save_validated(const QString &schema, const QString &path) const {
    const ksef::XmlValidationResult check = ksef::validate_document_against(doc_, schema);
    if (!check.valid) {
        throw JpkError(QStringLiteral("Wygenerowany plik nie jest zgodny z oficjalnym schematem i nie został zapisany.\n") +
                       check.message());
    }
    const QByteArray xml = bytes();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit()) {
        throw JpkError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()));
    }
}

QString jpk_generation_time() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

}  // namespace tarvalo
