#pragma once
// Self-signed certificates with fresh keys: what the KSeF test environment (and
// the local stand-in) accepts for a certificate login, and the stand-in's own
// encryption certificates.
#include <QByteArray>
#include <QString>

namespace tarvalo::ksef {

enum class KeyKind { Rsa2048, EcP256, EcP384, EcP521 };

struct SelfSignedIdentity {
    QByteArray private_key_pem;  // PKCS#8, unencrypted unless a password was given
    QByteArray certificate_pem;
};

// Subject "CN=<common_name>"; with a NIP also organizationIdentifier "VATPL-<nip>"
// (how KSeF recognises a company seal). Valid from one day ago for `days`.
SelfSignedIdentity generate_self_signed(KeyKind kind, const QString &common_name, const QString &nip = {},
                                        int days = 730, const QByteArray &key_password = {});

}  // namespace tarvalo::ksef
