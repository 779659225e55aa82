#pragma once
// The FA(3) invoice document (KSeF structured invoice, schema "FA (3)" 1-0E).
// This is the only writer of FA(3) documents; it reads and never writes.
#include "database/models.h"
#include "database/session.h"
#include "ksef/invoice_sources.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace tarvalo::ksef {

// FA(3) 1-0E target namespace, the document's default namespace.
inline const char *const kFa3Namespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// The invoice lacks what the document needs; the message is Polish.
class KsefXmlError : public std::runtime_error {
public:
    explicit KsefXmlError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

class KsefXmlGenerator {
public:
    // The pretty-printed UTF-8 document starting with the XML declaration.
    // Throws KsefXmlError when there is no company, no buyer data or no dates.
    static QString generate_invoice_xml(Session &session, const Invoice &invoice,
                                        const std::optional<CompanyConfig> &company_config);
    static QString generate_invoice_xml(const InvoiceSources &sources,
                                        const std::optional<CompanyConfig> &company_config);
    // The same document as its UTF-8 bytes, for files: no conversion to and from QString.
    static QByteArray generate_invoice_bytes(const InvoiceSources &sources,
                                             const std::optional<CompanyConfig> &company_config);
};

}  // namespace tarvalo::ksef
