/*
 * Asks the EU VIES register about one VAT number over SOAP and turns whatever comes back into a
 * ViesResult. check_vat builds the envelope, posts it and sorts the outcome: a transport error, a
 * non-200 status worded by vies_fault_text, or a 200 body handed to parse_response. That parser
 * uses no client state, so it can be fed bytes directly; it reads them with libxml2 and lets a
 * recursive walk collect the fields. Failures on all these paths are built by one helper, which
 * leaves success and valid false.
 */
#include "vies/client.h"

#include "net/http_client.h"
#include "vies/vies_fault.h"

#include <QLoggingCategory>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <memory>

Q_LOGGING_CATEGORY(lcVies, "vies")

namespace tarvalo {

namespace {
ViesResult failure(const QString &error) {
    ViesResult r;
    r.error = error;
    return r;
}

// The element's own leading text, up to its first child element.
QString leading_text(const xmlNode *node) {
    // Text beside a CDATA section arrives as separate nodes, so the UTF-8 pieces are joined first
    // and decoded once.
    QByteArray text;
    for (const xmlNode *c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) break;
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
            text += reinterpret_cast<const char *>(c->content);
        }
    }
    return QString::fromUtf8(text);
}

// "{namespace}local" as the tag is matched below, or "local" without a namespace.
QString qualified_tag(const xmlNode *node) {
    const QString local = QString::fromUtf8(reinterpret_cast<const char *>(node->name));
    if (node->ns && node->ns->href) {
        return QLatin1Char('{') + QString::fromUtf8(reinterpret_cast<const char *>(node->ns->href)) +
               QLatin1Char('}') + local;
    }
    return local;
}

struct Fields {
    bool valid = false;
    QString name;
    QString address;
};

// Siblings are handled by the loop, child levels by recursion. The tag test is a substring search
// over the namespace and local name together, so the prefix the server picks plays no part; a
// later match overwrites an earlier one.
void walk(const xmlNode *node, Fields &f) {
    for (const xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const QString tag = qualified_tag(n);
        if (tag.contains(QLatin1String("valid"))) f.valid = leading_text(n) == QLatin1String("true");
        else if (tag.contains(QLatin1String("name"))) f.name = leading_text(n);
        else if (tag.contains(QLatin1String("address"))) f.address = leading_text(n);
        walk(n->children, f);
    }
}

struct DocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt *c) const { xmlFreeParserCtxt(c); }
};

// Only a value that is exactly "---" is blanked; a name that merely contains dashes is kept.
QString blank_dashes(const QString &v) { return v == QLatin1String("---") ? QString() : v; }
}  // namespace

// The constructor stores this result and nothing reassigns endpoint_, so a setting changed later
// does not reach an existing client.
net::ServiceEndpoint ViesClient::default_endpoint() {
    return {net::service_base_url("TARVALO_VIES_URL", QStringLiteral("registers/vies_base_url"), kDefaultBaseUrl),
            net::register_timeout_ms()};
}

ViesClient::ViesClient() : endpoint_(default_endpoint()) {}

ViesClient::ViesClient(net::ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

QByteArray ViesClient::build_request(const QString &country_code, const QString &vat_number) {
    // The two-argument arg() fills both places in one pass, so a "%2" typed inside country_code
    // stays text; two chained calls would replace it.
    return QStringLiteral(
               "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:urn=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
               "<soapenv:Header/>"
               "<soapenv:Body>"
               "<urn:checkVat>"
               "<urn:countryCode>%1</urn:countryCode>"
               "<urn:vatNumber>%2</urn:vatNumber>"
               "</urn:checkVat>"
               "</soapenv:Body>"
               "</soapenv:Envelope>")
        .arg(country_code.toHtmlEscaped(), vat_number.toHtmlEscaped())
        .toUtf8();
}

// The size check comes first because the libxml2 call takes its length as an int.
ViesResult ViesClient::parse_response(const QByteArray &body) {
    // An outside document: no network, no external entities, no DTD loading,
    // and entity references are not substituted.
    if (body.size() > net::kMaxRegisterAnswerBytes)
        return failure(QStringLiteral("Odpowiedź VIES jest za duża (%1 bajtów)").arg(body.size()));
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return failure(QStringLiteral("Nie można utworzyć parsera XML"));
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(ctxt.get(), body.constData(), int(body.size()), "vies.xml",
                                                           nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                                        XML_PARSE_NOWARNING));
    if (!doc) {
        // The error lives in the parser context, so ctxt must still be alive here. NOERROR only
        // silences reporting; the last error is still recorded.
        const xmlError *err = xmlCtxtGetLastError(ctxt.get());
        const QString why = err && err->message ? QString::fromUtf8(err->message).trimmed()
                                                : QStringLiteral("pusty dokument");
        return failure(QStringLiteral("Niepoprawny dokument XML: %1").arg(why));
    }
    // SOAP messages carry no document type declaration; one here is refused
    // rather than interpreted.
    if (doc->intSubset || doc->extSubset) {
        return failure(QStringLiteral("Niepoprawny dokument XML: odpowiedź zawiera deklarację DTD"));
    }
    Fields f;
    walk(xmlDocGetRootElement(doc.get()), f);
    ViesResult r;
    // Success means the answer could be read; whether the number is registered is in valid alone.
    r.success = true;
    r.valid = f.valid;
    r.name = blank_dashes(f.name);
    r.address = blank_dashes(f.address);
    return r;
}

ViesResult ViesClient::check_vat(const QString &country_code, const QString &vat_number) const {
    net::HttpRequest request;
    request.method = "POST";
    request.url = net::join_url(endpoint_.base_url, kServicePath);
    request.headers = {{"Content-Type", "text/xml"}};
    request.body = build_request(country_code, vat_number);
    request.idle_timeout_ms = endpoint_.timeout_ms;
    request.total_timeout_ms = endpoint_.timeout_ms;
    request.max_body_bytes = net::kMaxRegisterAnswerBytes;
    // Null unless set_cancel was called before; one set during the call takes effect with the next
    // request.
    request.cancel = cancel_;

    const net::HttpResponse response = net::send(request);
    if (response.transport_error) {
        qCWarning(lcVies).noquote() << "Zapytanie do VIES nie powiodło się:" << response.error_text;
        return failure(response.error_text);
    }
    // SOAP 1.1 sends faults with HTTP 500, so the body still goes along for its fault code.
    if (response.status != 200) return failure(vies_fault_text(response.status, response.body));
    return parse_response(response.body);
}

}  // namespace tarvalo
