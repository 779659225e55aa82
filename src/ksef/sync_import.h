#pragma once
// Recording one invoice downloaded from KSeF: a new Invoice with its items, its
// counterparty as a Contractor and both snapshots, or the KSeF number given to
// the very invoice the company already typed in.
#include "database/models.h"
#include "database/session.h"
#include "ksef/ksef_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace tarvalo::ksef {

enum class ImportOutcome {
    Created,  // a new invoice
    Linked,   // an invoice typed in earlier got the KSeF number
};

// The document cannot be stored beside an invoice kept here (a sales invoice
// of the same number that is another invoice, or one with another KSeF
// number): the user decides.
class ImportConflict : public KsefError {
public:
    using KsefError::KsefError;
};

// Records `document` in `session` without committing. `metadata` is the entry
// of the KSeF list (its acquisitionDate becomes a purchase's receipt date).
// Throws KsefError for a document that cannot be read, ImportConflict for one
// that clashes with a stored invoice.
ImportOutcome import_invoice(Session &session, const QByteArray &document, const QString &ksef_number,
                             const QJsonObject &metadata, InvoiceCategory category,
                             const std::optional<CompanyConfig> &config);

}  // namespace tarvalo::ksef
