/*
 * Turns PEM text into owned OpenSSL objects, encodes certificates as DER and hashes bytes. The
 * loaders empty OpenSSL's error queue, parse from a memory BIO and, on failure, throw CryptoError
 * with the texts then found in the queue.
 */
#include "ksef/crypto_util.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace tarvalo::ksef {

QString openssl_error_text(const QString &fallback) {
    QStringList parts;
    // Each call removes the oldest entry and 0 means the queue is empty, so the texts are joined
    // in the order the errors occurred.
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        parts << QString::fromUtf8(buf);
    }
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral("; "));
}

X509Ptr load_certificate_pem(const QByteArray &pem) {
    ERR_clear_error();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        throw CryptoError(QStringLiteral("Could not load certificate: ") + openssl_error_text());
    return cert;
}

QByteArray certificate_der(X509 *cert) {
    unsigned char *der = nullptr;
    // With a null pointer OpenSSL allocates the buffer itself, so it is copied and then released
    // with OPENSSL_free.
    const int len = i2d_X509(cert, &der);
    if (len <= 0)
        throw CryptoError(QStringLiteral("Could not encode certificate: ") + openssl_error_text());
    QByteArray out(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    return out;
}

namespace {
int password_cb(char *buf, int size, int, void *user) {
    const auto *password = static_cast<const QByteArray *>(user);
    // Returning 0 supplies no password. Having a callback at all keeps OpenSSL from prompting on
    // the terminal for an encrypted key.
    if (!password || password->isEmpty())
        return 0;
    const int n = std::min(size, static_cast<int>(password->size()));
    memcpy(buf, password->constData(), static_cast<size_t>(n));
    return n;
}
}  // namespace

EvpPkeyPtr load_private_key_pem(const QByteArray &pem, const QByteArray &password) {
    ERR_clear_error();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, password_cb, const_cast<QByteArray *>(&password)));
    if (!key)
        throw CryptoError(QStringLiteral("Could not load private key: ") + openssl_error_text());
    return key;
}

QByteArray sha256(const QByteArray &data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

}  // namespace tarvalo::ksef
