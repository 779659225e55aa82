/*
 * Supplies the FA(3) text behind an invoice. provide_document returns a stored text untouched; for
 * a sale without one it generates the XML, brings it to canonical form and saves it. Later calls
 * then find the saved text, so the codes computed from it stay the same from one rendering to the
 * next.
 */
#include "presentation/invoice_document.h"

#include "ksef/xml_generator.h"
#include "logic/xml_safety.h"

#include <QLoggingCategory>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcInvoiceDocument, "presentation.document")

namespace tarvalo::presentation {

// A missing type counts as VAT. The number is tested too, so a paper numbered "Podatek 03/2026"
// gets no codes even when its type is VAT.
bool gets_verification_codes(const Invoice &invoice) {
    const InvoiceType t = invoice.type.value_or(InvoiceType::VAT);
    if (t == InvoiceType::PODATEK || t == InvoiceType::INNE) return false;
    return !invoice.number.startsWith(QLatin1String("Podatek"));
}

bool may_generate_document(const Invoice &invoice) {
    return invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
}

QByteArray canonical_form(const QByteArray &xml) {
    ensure_safe_xml_loading();
    xmlDocPtr doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) throw std::runtime_error("the document is not well-formed XML");
    xmlChar *out = nullptr;
    const int len = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    // The tree is freed before the result is checked, so the throw below does not leak it. The
    // output buffer belongs to libxml2 and is copied before xmlFree releases it.
    xmlFreeDoc(doc);
    if (len < 0 || !out) throw std::runtime_error("canonicalisation failed");
    QByteArray bytes(reinterpret_cast<const char *>(out), len);
    xmlFree(out);
    return bytes;
}

ProvidedDocument provide_document(Session &session, Invoice &invoice, const CompanyConfig &company) {
    ProvidedDocument result;
    if (!invoice.ksef_xml.isEmpty()) {
        result.text = invoice.ksef_xml;
        return result;
    }
    if (!may_generate_document(invoice)) return result;
    QString generated;
    try {
        generated = ksef::KsefXmlGenerator::generate_invoice_xml(session, invoice, company);
    } catch (const ksef::KsefXmlError &e) {
        result.error = e.message();
        qCWarning(lcInvoiceDocument).noquote() << "XML Gen Error:" << e.message();
        return result;
    }
    QString stored;
    try {
        stored = QString::fromUtf8(canonical_form(generated.toUtf8()));
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceDocument).noquote() << "Canonicalization warning:" << e.what();
        stored = generated;
    }
    // The copy in memory changes only after the commit; if the write throws, invoice.ksef_xml
    // stays empty and does not claim a text the database lacks.
    session.exec(QStringLiteral("UPDATE invoices SET ksef_xml = ? WHERE id = ?"), {stored, invoice.id});
    session.commit();
    invoice.ksef_xml = stored;
    result.text = stored;
    result.stored = true;
    return result;
}

}  // namespace tarvalo::presentation
