#include "logic/jpk_xml.h"
#include "logic/clock.h"

#include "ksef/fa3_validator.h"
#include "logic/jpk_error.h"
#include "logic/money.h"
#include "logic/output_file.h"
#include "logic/xml_text.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <future>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

namespace tarvalo {

namespace {
// The UTF-8 of a short text made only of characters XML carries, into `out`
// (3 bytes a unit); -1 for any other text, which takes xml_utf8. Most of a
// file's texts are such, and need no buffer of their own.
int short_utf8(const QString &value, char *out, int room) {
    if (value.size() * 3 > room) return -1;
    char *d = out;
    if (!put_xml_utf8(reinterpret_cast<const char16_t *>(value.utf16()), value.size(), d, false)) return -1;
    return static_cast<int>(d - out);
}

// An element holding one text, as xmlNewTextChild makes it, from the text's
// UTF-8 bytes. (The texts stay out of the document's dictionary: one holding
// every amount of a large file grows too big to look names up in quickly.)
xmlNode *text_child(xmlNode *parent, xmlNs *ns, const char *name, const char *utf8, int size) {
    xmlNode *element = xmlNewDocNode(parent->doc, ns, BAD_CAST name, nullptr);
    xmlAddChild(element, xmlNewDocTextLen(parent->doc, BAD_CAST utf8, size));
    return xmlAddChild(parent, element);
}

xmlNode *text_child(xmlNode *parent, xmlNs *ns, const char *name, const QString &value) {
    char buffer[768];
    const int size = short_utf8(value, buffer, int(sizeof buffer));
    if (size >= 0) return text_child(parent, ns, name, buffer, size);
    const QByteArray v = xml_utf8(value);
    return text_child(parent, ns, name, v.constData(), int(v.size()));
}

// The tree written as libxml2's formatted UTF-8 output writes it, byte for
// byte, without its output buffers and encoders (most of a large file's
// saving time went there): what is written is the very tree that was
// validated. False for a node this writer never makes (mixed content,
// comments, a non-ASCII attribute): such a tree is left to libxml2.
class TreeBytes {
public:
    TreeBytes() { out_.resize(1 << 16); }

    bool document(const xmlNode *root) {
        put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        if (!element(root, 0)) return false;
        put('\n');
        return true;
    }
    QByteArray take() {
        out_.truncate(size_);
        return std::move(out_);
    }

private:
    bool element(const xmlNode *n, int depth) {
        indent(depth);
        put('<');
        name(n);
        for (const xmlNs *ns = n->nsDef; ns; ns = ns->next) {
            if (!ns->href || std::strchr(reinterpret_cast<const char *>(ns->href), '"')) return false;
            put(" xmlns");
            if (ns->prefix) {
                put(':');
                put(ns->prefix);
            }
            put("=\"");
            put(ns->href);
            put('"');
        }
        for (const xmlAttr *a = n->properties; a; a = a->next) {
            put(' ');
            if (a->ns && a->ns->prefix) {
                put(a->ns->prefix);
                put(':');
            }
            put(a->name);
            put("=\"");
            for (const xmlNode *t = a->children; t; t = t->next) {
                if (t->type != XML_TEXT_NODE || !attribute_text(t->content)) return false;
            }
            put('"');
        }
        const xmlNode *first = n->children;
        if (!first) {
            put("/>");
            return true;
        }
        put('>');
        if (first->type == XML_TEXT_NODE) {
            for (const xmlNode *t = first; t; t = t->next) {
                if (t->type != XML_TEXT_NODE || t->name == xmlStringTextNoenc) return false;
                text(t->content);
            }
        } else {
            put('\n');
            for (const xmlNode *c = first; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE || !element(c, depth + 1)) return false;
                put('\n');
            }
            indent(depth);
        }
        put("</");
        name(n);
        put('>');
        return true;
    }

    char *room(qsizetype n) {
        if (size_ + n > out_.size()) out_.resize(std::max(2 * out_.size(), size_ + n));
        return out_.data() + size_;
    }
    void put(const char *s, qsizetype n) {
        std::memcpy(room(n), s, static_cast<std::size_t>(n));
        size_ += n;
    }
    void put(const char *s) { put(s, static_cast<qsizetype>(std::strlen(s))); }
    void put(const xmlChar *s) { put(reinterpret_cast<const char *>(s)); }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void indent(int depth) {
        const std::string_view blanks = xml_indent(depth);
        put(blanks.data(), static_cast<qsizetype>(blanks.size()));
    }
    void name(const xmlNode *n) {
        if (n->ns && n->ns->prefix) {
            put(n->ns->prefix);
            put(':');
        }
        put(n->name);
    }

    void text(const xmlChar *content) {
        if (!content) return;
        const char *p = reinterpret_cast<const char *>(content);
        for (const char *run = p;; ++p) {
            const char c = *p;
            const char *escape = c == '\0' ? nullptr : xml_text_escape(static_cast<unsigned char>(c));
            if (c != '\0' && !escape) continue;
            put(run, p - run);
            if (c == '\0') return;
            put(escape);
            run = p + 1;
        }
    }

    bool attribute_text(const xmlChar *content) {
        for (const unsigned char *p = content; p && *p; ++p) {
            switch (*p) {
            case '<': put("&lt;"); break;
            case '>': put("&gt;"); break;
            case '&': put("&amp;"); break;
            case '"': put("&quot;"); break;
            case '\n': put("&#10;"); break;
            case '\r': put("&#13;"); break;
            case '\t': put("&#9;"); break;
            default:
                if (*p >= 0x80) return false;
                put(static_cast<char>(*p));
            }
        }
        return true;
    }

    QByteArray out_;
    qsizetype size_ = 0;
};
}  // namespace

JpkNode JpkNode::add(const char *name) { return {xmlNewChild(node_, ns_, BAD_CAST name, nullptr), ns_, etd_}; }

JpkNode JpkNode::text(const char *name, const QString &value) { return {text_child(node_, ns_, name, value), ns_, etd_}; }

JpkNode JpkNode::etd_text(const char *name, const QString &value) { return {text_child(node_, etd_, name, value), ns_, etd_}; }

JpkNode JpkNode::money(const char *name, double value, int decimals) {
    // Written from the formatter's bytes: amounts are most of a file's texts.
    const MoneyText t = money_text(value, decimals);
    return {text_child(node_, ns_, name, t.data, t.size), ns_, etd_};
}

JpkNode JpkNode::date(const char *name, const QDate &value) {
    const int y = value.year();
    if (!value.isValid() || y < 1000 || y > 9999) return text(name, value.toString(QStringLiteral("yyyy-MM-dd")));
    const int m = value.month(), d = value.day();
    const char text[] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), '-',
                         char('0' + m / 10), char('0' + m % 10), '-', char('0' + d / 10), char('0' + d % 10)};
    return {text_child(node_, ns_, name, text, int(sizeof text)), ns_, etd_};
}

JpkNode JpkNode::attr(const char *name, const QString &value) {
    const QByteArray v = xml_utf8(value);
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
    if (TreeBytes written; doc_->children == root_ && !root_->next && written.document(root_)) return written.take();
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc_, &mem, &size, "UTF-8", 1);
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}

void JpkDocumentWriter::save_validated(const QString &schema, const QString &path, const std::function<void()> &meanwhile) const {
    // The check and the writing only read the finished tree, so they run side
    // by side; the file is put in place only once the check has passed (an
    // uncommitted OutputFile leaves nothing behind).
    std::future<ksef::XmlValidationResult> checking =
        std::async(std::launch::async, [doc = doc_, &schema] { return ksef::validate_document_against(doc, schema); });
    const QByteArray xml = bytes();
    try {
        OutputFile f(path);
        const bool written = f.device().write(xml) == xml.size();
        if (meanwhile) meanwhile();
        const ksef::XmlValidationResult check = checking.get();
        if (!check.valid) {
            throw JpkError(QStringLiteral("Wygenerowany plik nie jest zgodny z oficjalnym schematem i nie został zapisany.\n") +
                           check.message());
        }
        if (!written) throw JpkError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.device().errorString()));
        f.commit();
    } catch (const OutputFileError &e) {
        throw JpkError(e.message());
    }
}

QString jpk_generation_time() {
    return tarvalo::clock::now_warsaw().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

}  // namespace tarvalo
