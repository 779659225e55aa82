#pragma once
// The FA(3) document of a stored invoice as it goes into a file. A document
// that was stored (sent to or received from KSeF, or shown in the preview) is
// the one KSeF holds and the printed QR code hashes: it is written unchanged,
// byte for byte. Only an invoice without one gets a newly generated document.
#include "database/models.h"
#include "database/session.h"

#include <QByteArray>
#include <optional>

namespace tarvalo::ksef {

// The stored document KSeF holds, its UTF-8 bytes unchanged: that of an invoice
// sent (it has a KSeF number or is marked sent) or received (a purchase).
// nullopt for an unsent sale or when nothing was stored.
std::optional<QByteArray> document_in_ksef(const Invoice &invoice);

// The stored document's UTF-8 bytes, else a new one (not stored). Throws
// KsefXmlError when a new one is needed and the invoice or company lacks data.
QByteArray invoice_xml_bytes(Session &session, const Invoice &invoice, const std::optional<CompanyConfig> &company);

}  // namespace tarvalo::ksef
