/*
 * Makes a fresh key pair and an X.509 certificate signed with that same key, and returns both as
 * PEM text. The serial, validity, subject, issuer and public key are set before signing, because
 * the signature covers them and a later change would invalidate it. Memory BIOs then turn the key
 * and the certificate into byte arrays. A failure to generate the key, sign or export the key is
 * thrown as CryptoError with OpenSSL's error text.
 */
#include "ksef/self_signed.h"

#include "ksef/crypto_util.h"
#include "ksef/encryption.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace tarvalo::ksef {

namespace {
EvpPkeyPtr new_key(KeyKind kind) {
    // Empties this thread's OpenSSL error queue, so an older entry is not mistaken for the cause
    // of a failure here.
    ERR_clear_error();
    EVP_PKEY *key = nullptr;
    switch (kind) {
    case KeyKind::Rsa2048: key = EVP_RSA_gen(2048); break;
    case KeyKind::EcP256: key = EVP_EC_gen("P-256"); break;
    case KeyKind::EcP384: key = EVP_EC_gen("P-384"); break;
    case KeyKind::EcP521: key = EVP_EC_gen("P-521"); break;
    }
    // Also catches a kind that matches no case, since key then keeps its initial null.
    if (!key)
        throw CryptoError(QStringLiteral("Key generation failed: ") + openssl_error_text());
    return EvpPkeyPtr(key);
}

// BIO_get_mem_data only lends a pointer into the BIO's buffer; QByteArray copies the bytes, so the
// result outlives the BIO.
QByteArray bio_text(BIO *bio) {
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(len));
}
}  // namespace

SelfSignedIdentity generate_self_signed(KeyKind kind, const QString &common_name, const QString &nip, int days,
                                        const QByteArray &key_password) {
    EvpPkeyPtr key = new_key(kind);
    X509Ptr cert(X509_new());
    // X.509 versions are encoded from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    // A random positive 64-bit serial, as certificate authorities do.
    QByteArray serial_bytes = secure_random_bytes(8);
    // BN_bin2bn reads the first byte as the most significant. Clearing its top bit (0xff becomes
    // 0x7f) lets the serial fit a positive DER INTEGER without an extra leading zero byte.
    serial_bytes[0] = static_cast<char>(serial_bytes[0] & 0x7f);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(serial_bytes.constData()), 8, nullptr), BN_free);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // Both ends count from the current time, so 730 days gives a span of 731 days with the day
    // before.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);

    // Points into the certificate, which keeps ownership: entries added here change the subject
    // directly, and the name must not be freed.
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = common_name.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);
    if (!nip.isEmpty()) {
        const QByteArray org_id = "VATPL-" + nip.toLatin1();
        X509_NAME_add_entry_by_txt(name, "organizationIdentifier", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(org_id.constData()), -1, -1, 0);
    }
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("PL"), -1, -1, 0);
    // The issuer is a copy of the subject, so this has to follow the last added entry or the two
    // names would differ.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw CryptoError(QStringLiteral("Certificate signing failed: ") + openssl_error_text());

    SelfSignedIdentity out;
    BioPtr key_bio(BIO_new(BIO_s_mem()));
    const bool with_password = !key_password.isEmpty();
    if (PEM_write_bio_PKCS8PrivateKey(key_bio.get(), key.get(), with_password ? EVP_aes_256_cbc() : nullptr,
                                      with_password ? key_password.constData() : nullptr,
                                      with_password ? static_cast<int>(key_password.size()) : 0, nullptr,
                                      nullptr) != 1)
        throw CryptoError(QStringLiteral("Key export failed: ") + openssl_error_text());
    out.private_key_pem = bio_text(key_bio.get());
    BioPtr cert_bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cert_bio.get(), cert.get());
    out.certificate_pem = bio_text(cert_bio.get());
    return out;
}

}  // namespace tarvalo::ksef
