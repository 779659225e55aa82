#pragma once
// The stand-in's own "Ministry of Finance" key pairs: one certificate for KSeF
// token encryption, another for session (symmetric) keys, as KSeF publishes them.
#include "ksef/crypto_util.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace ksef_sim {

struct MfKey {
    tarvalo::ksef::EvpPkeyPtr private_key;
    QByteArray certificate_pem;
    QByteArray certificate_der;
    QString public_key_id;  // base64 SHA-256 of the SubjectPublicKeyInfo DER
    QString certificate_id; // base64 SHA-256 of the certificate DER
    QString valid_from, valid_to;
};

struct MfKeys {
    MfKey token;      // KsefTokenEncryption
    MfKey symmetric;  // SymmetricKeyEncryption
    QJsonArray public_key_list() const;
};

// Loads the pairs from `state_dir` when they are there; else generates them
// (and saves them there when a directory is given).
MfKeys load_or_create_keys(const QString &state_dir);

// RSA-OAEP-SHA256 decryption; empty optional result on failure.
bool rsa_oaep_decrypt(EVP_PKEY *key, const QByteArray &cipher, QByteArray *plain);
// AES-256-CBC with PKCS#7; false on a bad key, IV or padding.
bool aes_cbc_decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher, QByteArray *plain);

}  // namespace ksef_sim
