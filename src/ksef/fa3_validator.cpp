/*
 * Checks XML against the bundled schemas and reports each problem as a Polish line. Raw bytes pass
 * through size, DTD and encoding checks, then parsing, then schema validation; a document already
 * in memory goes straight to the last step. During parsing and validation libxml2 calls collect,
 * which turns its English message into Polish through describe_xml_error and stores it in the
 * ErrorSink of the current call. Compiled schemas are the state shared between calls: they sit in
 * g_schemas under g_schema_mutex and live until the process exits.
 */
#include "ksef/fa3_validator.h"

#include "logic/resources.h"
#include "logic/xml_safety.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <cstdlib>
#include <vector>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace tarvalo::ksef {

namespace {

// Receives the messages of one libxml2 run. It lives on the caller's stack and libxml2 holds only
// its address, so it must outlive the context it is registered with.
struct ErrorSink {
    QStringList errors;
};

// Error callback for schema compilation, parsing and validation alike; ctx is the ErrorSink passed
// at registration. It runs inside the libxml2 call, so the sink is complete once that call
// returns.
void collect(void *ctx, xmlErrorPtr err) {
    if (!err || !ctx) return;
    auto *sink = static_cast<ErrorSink *>(ctx);
    const QString text = QString::fromUtf8(err->message ? err->message : "").trimmed();
    QString element;
    // The line stored in the error is the fallback for errors without a node and for nodes that
    // are not elements.
    long line = err->line;
    if (err->node) {
        auto *node = static_cast<xmlNode *>(err->node);
        if (node->name) element = QString::fromUtf8(reinterpret_cast<const char *>(node->name));
        // Lines past 65535 are only known through xmlGetLineNo.
        if (node->type == XML_ELEMENT_NODE) line = xmlGetLineNo(node);
    }
    sink->errors << describe_xml_error(line, element, text);
}

// Guards g_schemas and stays locked during a compilation, so two threads asking for the same
// schema do not both compile it. The mutex is not recursive: nothing called under it may come back
// to compiled_schema.
QMutex g_schema_mutex;
QHash<QString, xmlSchemaPtr> g_schemas;  // compiled once, read-only afterwards

// Returns the cached schema or compiles it on first use. The cache owns the result, so callers
// must not free it, and it stays usable after the lock is released. On failure the reason is
// appended to errors and null is returned; failures are not cached, so the next call tries again.
xmlSchemaPtr compiled_schema(const QString &relative, QStringList *errors) {
    QMutexLocker lock(&g_schema_mutex);
    if (auto it = g_schemas.constFind(relative); it != g_schemas.constEnd()) return *it;
    // Has to come before xmlSchemaParse, which also loads whatever the schema itself includes or
    // imports.
    ensure_safe_xml_loading();
    const QByteArray path = resource_path(QStringLiteral("schemas/") + relative).toUtf8();
    ErrorSink sink;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(path.constData());
    if (!pctx) {
        *errors << QStringLiteral("Nie można wczytać schematu %1").arg(relative);
        return nullptr;
    }
    // These messages reach the caller only when compilation fails; after a success they are
    // dropped with the sink.
    xmlSchemaSetParserStructuredErrors(pctx, collect, &sink);
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    // The parser context is released on both outcomes; the compiled schema does not depend on it.
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema) {
        *errors << QStringLiteral("Nie można skompilować schematu %1").arg(relative);
        *errors << sink.errors;
        return nullptr;
    }
    // Compiled once for the process; given back at its end so that leak
    // checkers (the fuzzing build) see only real leaks.
    static const bool cleanup = [] {
        // The static initialiser registers this once, on the first successful compilation. By then
        // g_schemas has been constructed, so at exit the handler runs before its destructor and
        // still finds the map intact. Schema pointers handed out earlier are invalid afterwards.
        std::atexit([] {
            QMutexLocker l(&g_schema_mutex);
            for (xmlSchemaPtr s : std::as_const(g_schemas)) xmlSchemaFree(s);
            g_schemas.clear();
        });
        return true;
    }();
    (void)cleanup;
    g_schemas.insert(relative, schema);
    return schema;
}

}  // namespace

namespace {
// One row of the message table, ready for use: the pattern for the whole English text and the
// Polish template that its captured groups fill.
struct Translation {
    QRegularExpression re;
    QString polish;  // %1.. are the captured groups
};

// libxml2's own texts of the schema and parser errors a document can raise, in Polish.
const std::vector<Translation> &translations() {
    // Built on the first call and only read afterwards, so the patterns are compiled once and not
    // for every error.
    static const std::vector<Translation> t = [] {
        // The left side is a regular expression, so literal brackets, dots and braces need a
        // backslash. Groups that should not be numbered are written (?:...), because %1 and %2 on
        // the right count the capturing groups from the left. A template may refer to one digit
        // only, so %9 is the highest.
        const std::pair<const char *, const char *> table[] = {
            {R"(This element is not expected\. Expected is one of \( (.*) \)\.)",
             "element nieoczekiwany w tym miejscu; oczekiwano jednego z: %1"},
            {R"(This element is not expected\. Expected is \( (.*) \)\.)", "element nieoczekiwany w tym miejscu; oczekiwano: %1"},
            {R"(This element is not expected\.)", "element nieoczekiwany w tym miejscu"},
            {R"(Missing child element\(s\)\. Expected is one of \( (.*) \)\.)",
             "brak wymaganego elementu podrzędnego; oczekiwano jednego z: %1"},
            {R"(Missing child element\(s\)\. Expected is \( (.*) \)\.)", "brak wymaganego elementu podrzędnego: %1"},
            {R"(\[facet 'pattern'\] The value '(.*)' is not accepted by the pattern '(.*)'\.)",
             "wartość '%1' nie pasuje do wzorca '%2'"},
            {R"(\[facet 'enumeration'\] The value '(.*)' is not an element of the set \{(.*)\}\.)",
             "wartość '%1' nie należy do wartości dozwolonych: %2"},
            {R"(\[facet 'minLength'\] The value has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)'\.)",
             "wartość ma długość %1, a najmniejsza dozwolona długość to %2"},
            {R"(\[facet 'maxLength'\] The value has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)'\.)",
             "wartość ma długość %1, a największa dozwolona długość to %2"},
            {R"(\[facet 'length'\] The value has a length of '(\d+)'; this differs from the allowed length of '(\d+)'\.)",
             "wartość ma długość %1 zamiast wymaganej %2"},
            {R"(\[facet 'minInclusive'\] The value '(.*)' is less than the minimum value allowed \('(.*)'\)\.)",
             "wartość '%1' jest mniejsza od najmniejszej dozwolonej ('%2')"},
            {R"(\[facet 'maxInclusive'\] The value '(.*)' is greater than the maximum value allowed \('(.*)'\)\.)",
             "wartość '%1' jest większa od największej dozwolonej ('%2')"},
            {R"(\[facet 'minExclusive'\] The value '(.*)' must be greater than '(.*)'\.)",
             "wartość '%1' musi być większa od '%2'"},
            {R"(\[facet 'maxExclusive'\] The value '(.*)' must be less than '(.*)'\.)",
             "wartość '%1' musi być mniejsza od '%2'"},
            {R"(\[facet 'fractionDigits'\] The value '(.*)' has more fractional digits than are allowed \('(\d+)'\)\.)",
             "wartość '%1' ma więcej miejsc po przecinku niż dozwolone %2"},
            {R"(\[facet 'totalDigits'\] The value '(.*)' has more digits than are allowed \('(\d+)'\)\.)",
             "wartość '%1' ma więcej cyfr niż dozwolone %2"},
            {R"('(.*)' is not a valid value of the (?:atomic|list|union|local atomic|local list|local union) type '(.*)'\.)",
             "wartość '%1' nie jest poprawną wartością typu %2"},
            {R"('(.*)' is not a valid value of the (?:atomic|list|union|local atomic|local list|local union) type\.)",
             "wartość '%1' nie jest poprawną wartością tego typu"},
            {R"(The value '(.*)' does not match the fixed value constraint '(.*)'\.)",
             "wartość '%1' różni się od wymaganej '%2'"},
            {R"(The attribute '(.*)' is not allowed\.)", "atrybut %1 jest niedozwolony"},
            {R"(The attribute '(.*)' is required but missing\.)", "brak wymaganego atrybutu %1"},
            {R"(Character content other than whitespace is not allowed because the content type is 'element-only'\.)",
             "element może zawierać tylko elementy podrzędne, nie tekst"},
            {R"(Element content is not allowed, because the content type is a simple type definition\.)",
             "element może zawierać tylko tekst, nie elementy podrzędne"},
            {R"(No matching global declaration available for the validation root\.)",
             "element główny nie należy do schematu (nazwa lub przestrzeń nazw)"},
            {R"(Opening and ending tag mismatch: (\S+) line (\d+) and (\S+))",
             "znacznik %1 otwarty w wierszu %2 zamknięto znacznikiem %3"},
            {R"(Premature end of data in tag (\S+) line (\d+))", "dokument urywa się wewnątrz elementu %1 (wiersz %2)"},
            {R"(Start tag expected, '<' not found)", "oczekiwano znacznika otwierającego ('<')"},
            {R"(Extra content at the end of the document)", "dodatkowa treść po końcu dokumentu"},
            {R"(Document is empty)", "dokument jest pusty"},
            {R"(xmlParseEntityRef: no name)", "niepoprawne odwołanie do encji (znak '&' bez nazwy)"},
            {R"(Entity '(.*)' not defined)", "nieznana encja '%1'"},
        };
        std::vector<Translation> out;
        // The anchors make a row match only an entire message. Without them the short "This
        // element is not expected." would also fit the longer text that goes on to name the
        // expected elements, and the result would depend on the row order.
        for (const auto &[en, pl] : table)
            out.push_back({QRegularExpression(QStringLiteral("^") + QString::fromUtf8(en) + QStringLiteral("$")),
                           QString::fromUtf8(pl)});
        return out;
    }();
    return t;
}

// Works on its own copy, since remove edits the string in place. Every namespace in a list is cut,
// so "{urn:x}A, {urn:x}B" becomes "A, B".
QString without_namespaces(QString s) {
    // "{http://...}P_15" -> "P_15"; a pattern's "{0,15}" stays.
    static const QRegularExpression ns(QStringLiteral("\\{(?:https?|urn):[^}]*\\}"));
    return s.remove(ns);
}

// Text of up to 300 characters passes unchanged; a longer one keeps its first 300 and gets a space
// and an ellipsis, so 301 characters become 302.
QString shortened(const QString &list) {
    constexpr int kMax = 300;  // a country list is thousands of characters long
    return list.size() <= kMax ? list : list.left(kMax) + QStringLiteral(" …");
}
}  // namespace

// Cuts off the "Element '...':" head, finds the first table row matching the rest, and fills its
// template. For example "Element 'P_15': '1,5' is not a valid value of the atomic type
// 'xs:decimal'." gives "wartość '1,5' nie jest poprawną wartością typu xs:decimal". The element
// name is dropped here because describe_xml_error adds it.
QString polish_xml_error(const QString &libxml_message) {
    // Dots match line breaks too, so a message quoting a multi-line value still loses its head.
    // Parser messages have no such head and are used whole.
    static const QRegularExpression head(QStringLiteral("^Element '([^']*)'(?:, attribute '([^']*)')?: (.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString body = libxml_message.trimmed();
    QString attribute;
    if (const auto m = head.match(body); m.hasMatch()) {
        attribute = m.captured(2);
        body = m.captured(3);
    }
    QString out;
    for (const Translation &t : translations()) {
        const auto m = t.re.match(body);
        if (!m.hasMatch()) continue;
        // Fills the template in one pass instead of by chained arg calls. Those would search text
        // already inserted: a document value of "%2" would itself be replaced by the next
        // argument.
        for (int i = 0; i < t.polish.size(); ++i) {
            const QChar c = t.polish[i];
            if (c == QLatin1Char('%') && i + 1 < t.polish.size() && t.polish[i + 1].isDigit()) {
                // Namespaces go first, so the length limit counts only text the user will see. The
                // increment steps over the digit after the percent sign.
                out += shortened(without_namespaces(m.captured(t.polish[++i].digitValue())));
            } else {
                out += c;
            }
        }
        break;
    }
    // A message without a translation is shown in its original wording after "błąd: ", so no
    // problem is lost.
    if (out.isEmpty()) out = QStringLiteral("błąd: ") + without_namespaces(body);
    // The attribute is put in front only when the text does not name it yet; "atrybut x jest
    // niedozwolony" already does.
    if (!attribute.isEmpty() && !out.contains(attribute)) out = QStringLiteral("atrybut %1: ").arg(attribute) + out;
    return out;
}

QString describe_xml_error(long line, const QString &element, const QString &libxml_message) {
    QString where = QStringLiteral("Wiersz %1").arg(line);
    if (!element.isEmpty()) where += QStringLiteral(", element %1").arg(element);
    return where + QStringLiteral(": ") + polish_xml_error(libxml_message);
}

// The flags are tested from the earliest stage to the latest, and the schema heading is what
// remains when neither is set. A valid result gives an empty text.
QString XmlValidationResult::message() const {
    if (valid) return {};
    if (not_xml) return QStringLiteral("Dokument nie jest poprawnym XML:\n") + errors.join(QLatin1Char('\n'));
    if (refused_unread) return QStringLiteral("Dokument odrzucony przed sprawdzeniem schematu:\n") + errors.join(QLatin1Char('\n'));
    return QStringLiteral("Dokument jest niezgodny ze schematem:\n") + errors.join(QLatin1Char('\n'));
}

// Runs the cheap checks on the raw bytes first and stops at the first one that fails. The flags
// record how far it got: refused_unread before parsing, not_xml when parsing failed, neither once
// validation ran. Each return with valid false carries at least one error line.
XmlValidationResult validate_xml_against(const QByteArray &xml, const QString &schema_relative_path) {
    XmlValidationResult result;
    // What KSeF and the tax administration refuse before reading the schema.
    if (xml.size() > kMaxXmlBytes) {
        result.errors << QStringLiteral("Dokument jest za duży (%1 bajtów; największy dopuszczalny: %2 bajtów)")
                             .arg(xml.size())
                             .arg(kMaxXmlBytes);
        result.refused_unread = true;
        return result;
    }
    // Tested on the bytes, before the parser sees the document, so no entity declared in a DTD is
    // ever processed.
    if (declares_dtd(xml)) {
        result.errors << QStringLiteral("Dokument zawiera deklarację DTD (<!DOCTYPE>), niedozwoloną w tych dokumentach");
        result.refused_unread = true;
        return result;
    }
    if (const QString why = ksef_encoding_problem(xml); !why.isEmpty()) {
        result.errors << QStringLiteral("Nieprawidłowe kodowanie: ") + why;
        result.refused_unread = true;
        return result;
    }
    xmlSchemaPtr schema = compiled_schema(schema_relative_path, &result.errors);
    // The errors already hold the reason, and valid is still false.
    if (!schema) return result;

    ErrorSink sink;
    xmlDocPtr doc = parse_untrusted_xml(xml, collect, &sink);
    if (!doc) {
        result.not_xml = true;
        result.errors << sink.errors;
        // Covers a parser that gives up without reporting anything, so the user still gets a
        // reason.
        if (result.errors.isEmpty()) result.errors << QStringLiteral("Dokument nie jest poprawnym XML");
        return result;
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    // Without this registration libxml2 would report to its default handler, and the result would
    // carry only a bare code.
    xmlSchemaSetValidStructuredErrors(vctx, collect, &sink);
    const int rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
    xmlFreeDoc(doc);
    // Zero alone means valid; libxml2 returns a positive code for an invalid document and -1 for
    // an internal failure. The latter may come without a message, hence the fallback line with the
    // code.
    result.valid = rc == 0;
    result.errors << sink.errors;
    if (!result.valid && result.errors.isEmpty()) result.errors << QStringLiteral("Walidacja nie powiodła się (kod %1)").arg(rc);
    return result;
}

// Takes the same last step as validate_xml_against on a tree that already exists. The caller keeps
// ownership: the document is not freed here. Both not_xml and refused_unread stay false, since
// nothing is read from bytes.
XmlValidationResult validate_document_against(xmlDocPtr doc, const QString &schema_relative_path) {
    XmlValidationResult result;
    xmlSchemaPtr schema = compiled_schema(schema_relative_path, &result.errors);
    if (!schema) return result;
    ErrorSink sink;
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctx, collect, &sink);
    const int rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
    result.valid = rc == 0;
    result.errors << sink.errors;
    if (!result.valid && result.errors.isEmpty()) result.errors << QStringLiteral("Walidacja nie powiodła się (kod %1)").arg(rc);
    return result;
}

// Applies the invoice size limit first, then hands over to validate_xml_against, whose general
// checks still apply. A document of exactly kMaxFa3Bytes passes this test.
XmlValidationResult validate_fa3(const QByteArray &xml) {
    if (xml.size() > kMaxFa3Bytes) {
        XmlValidationResult result;
        result.errors << QStringLiteral("Dokument FA(3) jest za duży (%1 bajtów); KSeF przyjmuje fakturę do %2 bajtów")
                             .arg(xml.size())
                             .arg(kMaxFa3Bytes);
        result.refused_unread = true;
        return result;
    }
    return validate_xml_against(xml, kFa3Schema);
}

}  // namespace tarvalo::ksef
