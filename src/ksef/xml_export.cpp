/*
 * Picks the XML for an invoice: both functions convert a stored ksef_xml to UTF-8, but only the
 * second falls back to generating one.
 */
#include "ksef/xml_export.h"

#include "ksef/xml_generator.h"


namespace tarvalo::ksef {

std::optional<QByteArray> document_in_ksef(const Invoice &invoice) {
    if (invoice.ksef_xml.isEmpty()) return std::nullopt;
    // An invoice without a category counts as a sale, so it must pass the sent test below.
    const bool sale = invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
    if (sale && invoice.ksef_number.trimmed().isEmpty() && !invoice.is_sent_to_ksef) return std::nullopt;
    return invoice.ksef_xml.toUtf8();
}

QByteArray invoice_xml_bytes(Session &session, const Invoice &invoice, const std::optional<CompanyConfig> &company) {
    // Unlike document_in_ksef, this also returns an unsent sale's stored document.
    if (!invoice.ksef_xml.isEmpty()) return invoice.ksef_xml.toUtf8();
    return KsefXmlGenerator::generate_invoice_xml(session, invoice, company).toUtf8();
}

}  // namespace tarvalo::ksef
