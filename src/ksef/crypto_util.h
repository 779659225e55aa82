#pragma once
// Small OpenSSL helpers shared by the KSeF encryption and signing code: owning
// pointers, the error type and PEM loading.
#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tarvalo::ksef {

// A failure of an encryption or signing step; message() is the text for the caller.
class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

struct EvpPkeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct X509Free { void operator()(X509 *p) const { X509_free(p); } };
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct EvpPkeyCtxFree { void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); } };
struct EvpMdCtxFree { void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); } };
struct EvpCipherCtxFree { void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); } };

using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxFree>;

// The queued OpenSSL error texts (and clears the queue); `fallback` when there are none.
QString openssl_error_text(const QString &fallback = QStringLiteral("unknown OpenSSL error"));

// PEM X.509 certificate; throws CryptoError with OpenSSL's text.
X509Ptr load_certificate_pem(const QByteArray &pem);
// DER encoding of a certificate.
QByteArray certificate_der(X509 *cert);
// PEM private key (PKCS#8 or traditional), optionally protected by `password` (UTF-8 bytes).
EvpPkeyPtr load_private_key_pem(const QByteArray &pem, const QByteArray &password = {});

QByteArray sha256(const QByteArray &data);

}  // namespace tarvalo::ksef
