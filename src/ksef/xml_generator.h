#pragma once
// The FA(3) invoice document (KSeF structured invoice, schema "FA (3)" 1-0E).
// This is the only writer of FA(3) documents; it reads and never writes.
#include "database/models.h"
#include "database/session.h"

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

// Everything of one invoice that the document is built from, besides the company.
struct InvoiceSources {
    Invoice invoice;
    std::vector<InvoiceItem> items;                         // in stored order
    std::vector<InvoicePaymentBreakdown> payment_breakdowns;
    std::optional<Contractor> contractor;
    QDateTime parent_date_issue;                            // invalid: no parent
    // A correction stores the state after it; the document states the
    // difference to the corrected invoice, whose lines and total these are.
    // Unset: the correction's own lines are taken as the differences.
    std::optional<std::vector<InvoiceItem>> parent_items;
    std::optional<double> parent_total_gross;
};

// Reads the invoice's items, payment parts, contractor and parent (issue date;
// for a correction also its lines and total).
InvoiceSources load_invoice_sources(Session &session, const Invoice &invoice);

class KsefXmlGenerator {
public:
    // The pretty-printed UTF-8 document starting with the XML declaration.
    // Throws KsefXmlError when there is no company, no buyer data or no dates.
    static QString generate_invoice_xml(Session &session, const Invoice &invoice,
                                        const std::optional<CompanyConfig> &company_config);
    static QString generate_invoice_xml(const InvoiceSources &sources,
                                        const std::optional<CompanyConfig> &company_config);
};

}  // namespace tarvalo::ksef
