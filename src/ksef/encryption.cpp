/*
 * Encrypts what a KSeF session needs through OpenSSL's EVP interface: short secrets under an RSA
 * public key, document bytes under an AES key made for the session. initialize_session_keys draws
 * that key and its IV, wraps the key with RSA and keeps the results in the object; encrypt_data
 * works from the kept pair and so has to come after it. encrypt_ksef_token depends only on the
 * public key and can be called without a session. The free functions hold no state, and a failing
 * OpenSSL step in them ends in a CryptoError.
 */
#include "ksef/encryption.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace tarvalo::ksef {

EncryptionManager::EncryptionManager(QString public_key_path, QByteArray public_key_content)
    : public_key_path_(std::move(public_key_path)), public_key_content_(std::move(public_key_content)) {}

// Content that is not empty wins, and the path is then not looked at. The bytes are tried as a
// public key block first and as a certificate second; the caller owns the returned key.
EvpPkeyPtr EncryptionManager::load_public_key() const {
    QByteArray pem = public_key_content_;
    if (pem.isEmpty()) {
        QFile file(public_key_path_);
        // isFile() turns away a directory or a missing path, so both end in the same message as an
        // empty path.
        if (public_key_path_.isEmpty() || !QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            throw CryptoError(QStringLiteral("Public key not provided (content empty and file not found: %1)")
                                  .arg(public_key_path_));
        pem = file.readAll();
    }

    // OpenSSL's error queue outlives single calls on a thread; without this, older entries could
    // end up in the message thrown below.
    ERR_clear_error();
    {
        // The memory BIO reads straight from pem's buffer without copying it, so pem must stay
        // alive and unchanged while the BIO is in use.
        BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
        if (EVP_PKEY *key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr))
            return EvpPkeyPtr(key);
    }
    ERR_clear_error();  // not a public key block: try a certificate
    // The first attempt has consumed its own BIO, so the certificate search needs a new one that
    // starts at the first byte again.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // X509_get_pubkey hands out a reference of its own, so the key stays valid after cert is freed
    // and EvpPkeyPtr may release it.
    EVP_PKEY *key = cert ? X509_get_pubkey(cert.get()) : nullptr;
    if (!key)
        throw CryptoError(QStringLiteral("Could not load key. Ensure it is a valid PEM public key or certificate. ") +
                          openssl_error_text(QStringLiteral("no PEM public key or certificate found")));
    return EvpPkeyPtr(key);
}

// The members are set only after the RSA step has succeeded, so a throw leaves an earlier
// session's keys in place. A second call replaces them, and data encrypted from then on belongs to
// the new encrypted_key.
SessionKeys EncryptionManager::initialize_session_keys() {
    SessionKeys keys;
    keys.key = secure_random_bytes(32);
    keys.iv = secure_random_bytes(16);
    const EvpPkeyPtr public_key = load_public_key();
    keys.encrypted_key = QString::fromLatin1(rsa_oaep_sha256_encrypt(public_key.get(), keys.key).toBase64());
    keys.iv_base64 = QString::fromLatin1(keys.iv.toBase64());
    aes_key_ = keys.key;
    aes_iv_ = keys.iv;
    encrypted_aes_key_ = keys.encrypted_key;
    return keys;
}

QByteArray EncryptionManager::encrypt_data(const QByteArray &data) const {
    if (aes_key_.isEmpty() || aes_iv_.isEmpty())
        throw CryptoError(QStringLiteral("Session keys not initialized. Call initialize_session_keys first."));
    return aes256_cbc_encrypt(aes_key_, aes_iv_, data);
}

// Token "abc" with timestamp 1700000000000 is encrypted as the text "abc|1700000000000". The whole
// text must fit in one RSA block.
QString EncryptionManager::encrypt_ksef_token(const QString &token, qint64 timestamp_ms) const {
    const QByteArray text = (token + QLatin1Char('|') + QString::number(timestamp_ms)).toUtf8();
    const EvpPkeyPtr public_key = load_public_key();
    return QString::fromLatin1(rsa_oaep_sha256_encrypt(public_key.get(), text).toBase64());
}

// OAEP with SHA-256 takes at most the modulus size minus 66 bytes: 190 bytes for a 2048-bit key,
// ample for a 32-byte AES key. Longer input fails in OpenSSL and throws.
QByteArray rsa_oaep_sha256_encrypt(EVP_PKEY *public_key, const QByteArray &plain) {
    if (EVP_PKEY_get_base_id(public_key) != EVP_PKEY_RSA)
        throw CryptoError(QStringLiteral("The public key is not an RSA key; RSA-OAEP encryption is impossible."));
    ERR_clear_error();
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(public_key, nullptr));
    size_t out_len = 0;
    // Padding and digests can be set only after the init call. Both digests are named because OAEP
    // otherwise defaults to SHA-1. The last call passes no output buffer and merely asks for the
    // size needed.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &out_len, reinterpret_cast<const unsigned char *>(plain.constData()),
                         static_cast<size_t>(plain.size())) <= 0)
        throw CryptoError(QStringLiteral("RSA-OAEP encryption failed: ") + openssl_error_text());
    QByteArray out(static_cast<qsizetype>(out_len), Qt::Uninitialized);
    // out_len goes in as the capacity of the buffer and comes back as the number of bytes written.
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &out_len,
                         reinterpret_cast<const unsigned char *>(plain.constData()),
                         static_cast<size_t>(plain.size())) <= 0)
        throw CryptoError(QStringLiteral("RSA-OAEP encryption failed: ") + openssl_error_text());
    out.resize(static_cast<qsizetype>(out_len));
    return out;
}

QByteArray aes256_cbc_encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain) {
    // EVP takes the key and IV as bare pointers and reads 32 and 16 bytes from them, so a shorter
    // array would be read past its end.
    if (key.size() != 32 || iv.size() != 16)
        throw CryptoError(QStringLiteral("AES-256-CBC needs a 32-byte key and a 16-byte IV."));
    ERR_clear_error();
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32, and 32 become
    // 48.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    // EVP's default padding is PKCS#7: a full block is added when the length is a multiple of 16.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                          reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2) != 1)
        throw CryptoError(QStringLiteral("AES encryption failed: ") + openssl_error_text());
    // For 20 bytes of input the update writes one full block (len1 = 16) and the final call the
    // padded rest (len2 = 16).
    out.resize(len1 + len2);
    return out;
}

QByteArray aes256_cbc_decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher) {
    if (key.size() != 32 || iv.size() != 16)
        throw CryptoError(QStringLiteral("AES-256-CBC needs a 32-byte key and a 16-byte IV."));
    ERR_clear_error();
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // EVP_DecryptUpdate may ask for room of one block beyond its input, even though the plain text
    // ends up shorter than the ciphertext.
    QByteArray out(cipher.size() + 16, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2) != 1)
        throw CryptoError(QStringLiteral("AES decryption failed: ") + openssl_error_text());
    // The last block is held back until the final call has checked and removed its padding. A
    // 32-byte ciphertext of 20 bytes gives len1 = 16 and len2 = 4.
    out.resize(len1 + len2);
    return out;
}

// RAND_priv_bytes draws from the generator OpenSSL keeps apart for values that must stay secret.
// It reports failure as 0 or a negative number, hence the test against 1.
QByteArray secure_random_bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_priv_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw CryptoError(QStringLiteral("Secure random source failed: ") + openssl_error_text());
    return out;
}

}  // namespace tarvalo::ksef
