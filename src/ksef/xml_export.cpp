#include "ksef/xml_export.h"

#include "ksef/xml_generator.h"


namespace tarvalo::ksef {

QByteArray invoice_xml_bytes(Session &session, const Invoice &invoice, const std::optional<CompanyConfig> &company) {
    if (!invoice.ksef_xml.isEmpty()) return invoice.ksef_xml.toUtf8();
    return KsefXmlGenerator::generate_invoice_xml(session, invoice, company).toUtf8();
}

}  // namespace tarvalo::ksef
