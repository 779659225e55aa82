#pragma once
// Checks a signed AuthTokenRequest the way KSeF does before accepting it: the
// document shape, one enveloped XAdES-BES signature, every reference digest,
// the signature value with the certificate of KeyInfo, and the signed
// certificate digest.
#include "ksef/crypto_util.h"

#include <QByteArray>
#include <QString>

namespace ksef_sim {

struct SignedLogin {
    int error_code = 0;  // 0 = accepted; otherwise the KSeF exception code
    QString error;       // its description
    QString challenge;
    QString context_type;  // "Nip", "InternalId", ...
    QString context_value;
    QString subject_identifier_type;
    tarvalo::ksef::X509Ptr certificate;
};

SignedLogin verify_signed_login(const QByteArray &xml);

}  // namespace ksef_sim
