#pragma once
// Writing a JPK document: a libxml2 tree in the form's namespace (the default
// one) with the elementary types' namespace under the prefix "etd", saved only
// after it validates against the bundled official schema.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

typedef struct _xmlNode xmlNode;
typedef struct _xmlNs xmlNs;
typedef struct _xmlDoc xmlDoc;

namespace tarvalo {

class JpkNode {
public:
    JpkNode(xmlNode *node, xmlNs *ns, xmlNs *etd) : node_(node), ns_(ns), etd_(etd) {}
    JpkNode add(const char *name);                           // an element with children
    JpkNode text(const char *name, const QString &value);    // in the form's namespace
    JpkNode etd_text(const char *name, const QString &value);
    JpkNode attr(const char *name, const QString &value);
    // An amount as the money formatter writes it, with `decimals` places.
    JpkNode money(const char *name, double value, int decimals = 2);
    // "yyyy-MM-dd"; an invalid date gives an empty element.
    JpkNode date(const char *name, const QDate &value);
    // Only when `value` is not empty: the schemas admit no empty texts.
    void opt(const char *name, const QString &value);

private:
    xmlNode *node_;
    xmlNs *ns_;
    xmlNs *etd_;
};

class JpkDocumentWriter {
public:
    JpkDocumentWriter(const QString &form_namespace, const QString &etd_namespace);
    ~JpkDocumentWriter();
    JpkDocumentWriter(const JpkDocumentWriter &) = delete;
    JpkDocumentWriter &operator=(const JpkDocumentWriter &) = delete;

    JpkNode root();  // "JPK"
    // UTF-8 with the XML declaration, indented by two spaces per level: what
    // libxml2's formatted output of the tree gives, byte for byte.
    QByteArray bytes() const;
    const xmlDoc *tree() const { return doc_; }  // the document as built
    // Validates the document against the bundled schema (relative to
    // resources/schemas) and writes it to `path`; an invalid document is
    // refused with the validator's message and no file is written.
    // `meanwhile` runs while the check does (say, to release what the
    // document was made of); the tree must not change in it.
    void save_validated(const QString &schema, const QString &path, const std::function<void()> &meanwhile = {}) const;

private:
    xmlDoc *doc_;
    xmlNode *root_;
    xmlNs *ns_;
    xmlNs *etd_;
};

// The local moment of generation as the headers carry it (no fractions, no zone).
QString jpk_generation_time();

}  // namespace tarvalo
