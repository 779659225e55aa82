#pragma once
// The FA(3) document a printed invoice stands for, and the rules that say
// whether it may carry verification codes at all.
#include "database/models.h"
#include "database/session.h"

#include <QString>

namespace tarvalo::presentation {

// No verification codes for tax documents and other papers.
bool gets_verification_codes(const Invoice &invoice);

// Whether the program may make the document itself: only for sales. A
// purchase has a document only when one was received.
bool may_generate_document(const Invoice &invoice);

// Canonical XML 1.0 (inclusive, without comments) of a document read with the
// whitespace-only text between elements dropped; throws std::runtime_error.
QByteArray canonical_form(const QByteArray &xml);

struct ProvidedDocument {
    QString text;       // null: no document
    bool stored = false;  // generated now and written to the invoice
    QString error;      // why generation failed
};

// The stored document; for a sale without one, a generated document in its
// canonical form (the generated text itself when canonicalisation fails),
// written to `invoice.ksef_xml` and committed in `session`. Never throws for
// a generation failure: `error` tells it.
ProvidedDocument provide_document(Session &session, Invoice &invoice, const CompanyConfig &company);

}  // namespace tarvalo::presentation
