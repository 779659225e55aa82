#pragma once
// The invoices a JPK file reports, read in a fixed number of queries whatever
// their count: the documents, their items, their contractors and, for each
// correction, the document it changes (the one before it in its chain).
#include "database/models.h"
#include "database/session.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace tarvalo {

struct JpkDocument {
    Invoice invoice;  // only the columns a JPK file reads are filled
    std::vector<InvoiceItem> items;  // in line order
    std::optional<Contractor> contractor;
};

class JpkDocumentSet {
public:
    std::vector<JpkDocument> documents;  // the reported documents, by issue date

    // The document a correction changes: the latest earlier correction of the
    // same invoice, else the corrected invoice itself; nullptr when it is gone.
    const JpkDocument *before(const JpkDocument &correction) const;

    std::unordered_map<qint64, JpkDocument> chain;  // documents corrections refer to, by id
};

// Documents of `where` (a condition on table invoices with ? placeholders);
// with `keep`, only those it accepts, judged on the invoice and its
// contractor before the items are read.
JpkDocumentSet load_jpk_documents(Session &s, const QString &where, const QVariantList &binds,
                                  const std::function<bool(const JpkDocument &)> &keep = {});

// The columns a JPK file reads from an invoice, ready for a SELECT.
const QString &jpk_invoice_columns();

}  // namespace tarvalo
