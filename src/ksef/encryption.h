#pragma once
// Encryption KSeF requires of a client: the KSeF token for authentication
// (RSA-OAEP) and invoice documents of an online session (AES-256-CBC with a
// one-time key that is itself RSA-OAEP encrypted with the MF public key).
// No network access; nothing is written to disk.
#include "ksef/crypto_util.h"

#include <QByteArray>
#include <QString>

namespace tarvalo::ksef {

struct SessionKeys {
    QByteArray key;         // 32 bytes, AES-256
    QByteArray iv;          // 16 bytes
    QString encrypted_key;  // base64 of the RSA-OAEP ciphertext of `key`
    QString iv_base64;
};

class EncryptionManager {
public:
    // Nothing is loaded or checked here; the key is read when it is needed.
    explicit EncryptionManager(QString public_key_path, QByteArray public_key_content = {});

    // The RSA public key, read anew on every call: from the content when given,
    // else from the file. Accepts a PEM public key or a PEM X.509 certificate.
    EvpPkeyPtr load_public_key() const;

    // A fresh session key and IV; the key is encrypted with the public key.
    SessionKeys initialize_session_keys();
    // AES-256-CBC, PKCS#7 padding, with the session key and IV; the IV is not
    // prepended (KSeF gets it when the session is opened).
    QByteArray encrypt_data(const QByteArray &data) const;
    // RSA-OAEP of the UTF-8 text "token|timestamp_ms", as base64.
    QString encrypt_ksef_token(const QString &token, qint64 timestamp_ms) const;

    const QString &public_key_path() const { return public_key_path_; }
    const QByteArray &public_key_content() const { return public_key_content_; }
    const QByteArray &aes_key() const { return aes_key_; }
    const QByteArray &aes_iv() const { return aes_iv_; }
    const QString &encrypted_aes_key() const { return encrypted_aes_key_; }

private:
    QString public_key_path_;
    QByteArray public_key_content_;
    QByteArray aes_key_;
    QByteArray aes_iv_;
    QString encrypted_aes_key_;
};

// RSA-OAEP with SHA-256 and MGF1-SHA-256, empty label. Fails for a non-RSA key.
QByteArray rsa_oaep_sha256_encrypt(EVP_PKEY *public_key, const QByteArray &plain);
// AES-256-CBC with PKCS#7 padding; the ciphertext alone.
QByteArray aes256_cbc_encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
// The reverse; throws CryptoError for a wrong key, IV or padding.
QByteArray aes256_cbc_decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);
// Bytes from the operating system's secure random source.
QByteArray secure_random_bytes(int count);

}  // namespace tarvalo::ksef
