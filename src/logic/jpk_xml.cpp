#include "logic/jpk_xml.h"

#include "ksef/fa3_validator.h"
#include "logic/jpk_error.h"
#include "logic/money.h"

#include <QDateTime>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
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
