#include "ksef/fa3_validator.h"

#include "logic/resources.h"
#include "logic/xml_safety.h"

#include <QHash>
#include <QMutex>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace tarvalo::ksef {

namespace {

struct ErrorSink {
    QStringList errors;
};

void collect(void *ctx, xmlErrorPtr err) {
    if (!err || !ctx) return;
    auto *sink = static_cast<ErrorSink *>(ctx);
    QString text = QString::fromUtf8(err->message ? err->message : "").trimmed();
    QString element;
    if (err->node) {
        const auto *node = static_cast<const xmlNode *>(err->node);
        if (node->name) element = QString::fromUtf8(reinterpret_cast<const char *>(node->name));
    }
    QString line = QStringLiteral("Wiersz %1").arg(err->line);
    if (!element.isEmpty()) line += QStringLiteral(", element %1").arg(element);
    sink->errors << line + QStringLiteral(": ") + text;
}

QMutex g_schema_mutex;
QHash<QString, xmlSchemaPtr> g_schemas;  // compiled once, read-only afterwards

xmlSchemaPtr compiled_schema(const QString &relative, QStringList *errors) {
    QMutexLocker lock(&g_schema_mutex);
    if (auto it = g_schemas.constFind(relative); it != g_schemas.constEnd()) return *it;
    ensure_safe_xml_loading();
    const QByteArray path = resource_path(QStringLiteral("schemas/") + relative).toUtf8();
    ErrorSink sink;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(path.constData());
    if (!pctx) {
        *errors << QStringLiteral("Nie można wczytać schematu %1").arg(relative);
        return nullptr;
    }
    xmlSchemaSetParserStructuredErrors(pctx, collect, &sink);
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema) {
        *errors << QStringLiteral("Nie można skompilować schematu %1").arg(relative);
        *errors << sink.errors;
        return nullptr;
    }
    g_schemas.insert(relative, schema);
    return schema;
}

}  // namespace

QString XmlValidationResult::message() const {
    if (valid) return {};
    return QStringLiteral("Dokument jest niezgodny ze schematem:\n") + errors.join(QLatin1Char('\n'));
}

XmlValidationResult validate_xml_against(const QByteArray &xml, const QString &schema_relative_path) {
    XmlValidationResult result;
    xmlSchemaPtr schema = compiled_schema(schema_relative_path, &result.errors);
    if (!schema) return result;

    ErrorSink sink;
    xmlDocPtr doc = parse_untrusted_xml(xml, collect, &sink);
    if (!doc) {
        result.errors << QStringLiteral("Dokument nie jest poprawnym XML");
        result.errors << sink.errors;
        return result;
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctx, collect, &sink);
    const int rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
    xmlFreeDoc(doc);
    result.valid = rc == 0;
    result.errors << sink.errors;
    if (!result.valid && result.errors.isEmpty()) result.errors << QStringLiteral("Walidacja nie powiodła się (kod %1)").arg(rc);
    return result;
}

XmlValidationResult validate_fa3(const QByteArray &xml) {
    return validate_xml_against(xml, kFa3Schema);
}

}  // namespace tarvalo::ksef
