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
    std::optional<Contractor> contractor;  // only the columns a JPK file reads are filled
};

class JpkDocumentSet {
public:
    std::vector<JpkDocument> documents;  // the reported documents, by issue date

    // The document a correction changes: the latest earlier correction of the
    // same invoice, else the corrected invoice itself; nullptr when it is gone.
    const JpkDocument *before(const JpkDocument &correction) const;

    std::unordered_map<qint64, JpkDocument> chain;  // documents corrections refer to, by id
};

// What a party of a file is worked out of: the document's contractor and one
// of its snapshots. Copies of one stored snapshot share their data, so the
// documents of one buyer, or the company's own snapshot on every sale, give
// one key; each distinct key's party is made once per file.
template <class Party> class PartyMemo {
public:
    template <class Make> const Party &of(const JpkDocument &d, const OptJson &snapshot, Make make) {
        static const char no_entries = 0;
        const void *shared = !snapshot                     ? nullptr
                             : snapshot->entries().isEmpty() ? static_cast<const void *>(&no_entries)
                                                             : static_cast<const void *>(snapshot->entries().constData());
        const Key key{d.contractor ? d.contractor->id : -1, shared};
        auto it = parties_.find(key);
        if (it == parties_.end()) it = parties_.emplace(key, make(d)).first;
        return it->second;
    }

private:
    struct Key {
        qint64 contractor;
        const void *snapshot;
        bool operator==(const Key &o) const { return contractor == o.contractor && snapshot == o.snapshot; }
    };
    struct KeyHash {
        std::size_t operator()(const Key &k) const {
            return std::hash<qint64>()(k.contractor) * 31u + std::hash<const void *>()(k.snapshot);
        }
    };
    std::unordered_map<Key, Party, KeyHash> parties_;
};

// Documents of `where` (a condition on table invoices with ? placeholders);
// with `keep`, only those it accepts, judged on the invoice and its
// contractor before the items are read.
JpkDocumentSet load_jpk_documents(Session &s, const QString &where, const QVariantList &binds,
                                  const std::function<bool(const JpkDocument &)> &keep = {});

// The columns a JPK file reads from an invoice, ready for a SELECT.
const QString &jpk_invoice_columns();

}  // namespace tarvalo
