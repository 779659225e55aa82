#pragma once
// Which verification codes an invoice's page carries, and their links.
#include "database/models.h"

#include <QString>
#include <optional>

namespace tarvalo::presentation {

// Production host for an invoice: the environment its KSeF number belongs to
// or, before it has one, the environment the company works in.
bool uses_production(const Invoice &invoice, const CompanyConfig &company);

struct VerificationCodes {
    QString link_one;  // code I; empty: no code at all
    QString caption;   // under code I: "OFFLINE" or the KSeF number
    QString link_two;  // code II, offline sales with an offline certificate only
    QString hash;      // of the document bytes, when there is a document
    QString skipped_two;  // why code II was not made (diagnostics)
};

// `document`: the stored FA(3) text (null when there is none). Code I takes the
// seller's NIP and the issue date from the document, code II is signed with the
// company's offline certificate of the environment. Throws nothing.
VerificationCodes verification_codes(const Invoice &invoice, const CompanyConfig &company, const QString &document);

// The certificate and key that may sign code II: the offline (signing)
// certificate of the environment, never the authentication one. nullopt when
// none is stored; throws ksef::CryptoError when it cannot be read.
struct OfflineSigner {
    QString serial;
    QByteArray key_pem;
    QByteArray password;
};
std::optional<OfflineSigner> offline_signer(const CompanyConfig &company, bool production);

}  // namespace tarvalo::presentation
