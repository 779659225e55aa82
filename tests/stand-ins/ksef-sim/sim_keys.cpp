/*
 * Keeps two RSA key pairs with self-signed certificates, one for tokens and one for symmetric
 * keys, and offers the decryption that goes with them. Each pair is read from the state directory
 * or generated, and both ways end in make_key, which derives the ids and validity dates from the
 * certificate. The public list exposes certificates and ids, never the private keys. The decrypt
 * functions hold no state: they work on the key the caller passes and report failure by returning
 * false.
 */
#include "sim_keys.h"

#include "ksef/self_signed.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
QString asn1_time_iso(const ASN1_TIME *t) {
    struct tm tm {};
    ASN1_TIME_to_tm(t, &tm);
    char buf[40];
    // ASN1_TIME_to_tm yields UTC, so the fixed +00:00 offset is correct whatever the local time
    // zone.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
    return QString::fromLatin1(buf);
}

MfKey make_key(const QByteArray &key_pem, const QByteArray &cert_pem) {
    MfKey k;
    k.private_key = load_private_key_pem(key_pem);
    k.certificate_pem = cert_pem;
    X509Ptr cert = load_certificate_pem(cert_pem);
    k.certificate_der = certificate_der(cert.get());
    unsigned char *spki = nullptr;
    // With a null pointer passed in, i2d_PUBKEY allocates the buffer itself, which is why it is
    // released with OPENSSL_free below.
    const int len = i2d_PUBKEY(X509_get0_pubkey(cert.get()), &spki);
    // This id hashes only the encoded public key, while the certificate id hashes the whole
    // certificate. A new certificate for the same key would keep the first and change the second.
    // Each is a 32-byte digest, 44 characters in Base64.
    k.public_key_id = QString::fromLatin1(sha256(QByteArray(reinterpret_cast<char *>(spki), len)).toBase64());
    OPENSSL_free(spki);
    k.certificate_id = QString::fromLatin1(sha256(k.certificate_der).toBase64());
    k.valid_from = asn1_time_iso(X509_get0_notBefore(cert.get()));
    k.valid_to = asn1_time_iso(X509_get0_notAfter(cert.get()));
    return k;
}

// A missing or unreadable file looks the same as an empty one; load_or_create relies on that to
// fall through to generation.
QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString &path, const QByteArray &data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

MfKey load_or_create(const QString &dir, const QString &name, const QString &cn) {
    if (!dir.isEmpty()) {
        const QByteArray key = read_file(dir + "/" + name + "-key.pem");
        const QByteArray cert = read_file(dir + "/" + name + "-cert.pem");
        // Both files are needed. If just one is there, a new pair is generated and written over
        // it, so a key is not combined with a certificate made for another.
        if (!key.isEmpty() && !cert.isEmpty())
            return make_key(key, cert);
    }
    // With an empty directory nothing is read or written, so each call gives a new pair and the
    // ids change from run to run.
    const SelfSignedIdentity id = generate_self_signed(KeyKind::Rsa2048, cn, {}, 3650);
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        write_file(dir + "/" + name + "-key.pem", id.private_key_pem);
        write_file(dir + "/" + name + "-cert.pem", id.certificate_pem);
    }
    return make_key(id.private_key_pem, id.certificate_pem);
}

// The certificate is sent as Base64 of its DER form, without PEM header lines, and usage is an
// array even for a single value.
QJsonObject entry(const MfKey &k, const char *usage) {
    return QJsonObject{{"certificate", QString::fromLatin1(k.certificate_der.toBase64())},
                       {"certificateId", k.certificate_id},
                       {"publicKeyId", k.public_key_id},
                       {"validFrom", k.valid_from},
                       {"validTo", k.valid_to},
                       {"usage", QJsonArray{QString::fromLatin1(usage)}}};
}
}  // namespace

QJsonArray MfKeys::public_key_list() const {
    return QJsonArray{entry(token, "KsefTokenEncryption"), entry(symmetric, "SymmetricKeyEncryption")};
}

MfKeys load_or_create_keys(const QString &state_dir) {
    MfKeys keys;
    // The second argument is the stem of the file names, here mf-token-key.pem and
    // mf-token-cert.pem. Changing it makes existing state go unnoticed and creates new keys.
    keys.token = load_or_create(state_dir, QStringLiteral("mf-token"), QStringLiteral("ksef-sim KsefTokenEncryption"));
    keys.symmetric =
        load_or_create(state_dir, QStringLiteral("mf-symmetric"), QStringLiteral("ksef-sim SymmetricKeyEncryption"));
    return keys;
}

// The digest is SHA-256 for both OAEP and MGF1, and the encrypting side must use the same pair or
// decryption fails. On failure *plain is left untouched, and OpenSSL's error queue is cleared so
// that old errors don't show up in later calls.
bool rsa_oaep_decrypt(EVP_PKEY *key, const QByteArray &cipher, QByteArray *plain) {
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t len = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData());
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, static_cast<size_t>(cipher.size())) <= 0) {
        ERR_clear_error();
        return false;
    }
    QByteArray out(static_cast<qsizetype>(len), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, in,
                         static_cast<size_t>(cipher.size())) <= 0) {
        ERR_clear_error();
        return false;
    }
    out.resize(static_cast<qsizetype>(len));
    *plain = out;
    return true;
}

bool aes_cbc_decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher, QByteArray *plain) {
    // AES-256 needs a 32-byte key and CBC a 16-byte IV. Padded ciphertext is never empty and fills
    // whole blocks, so other sizes are refused before OpenSSL reads the buffers.
    if (key.size() != 32 || iv.size() != 16 || cipher.isEmpty() || cipher.size() % 16)
        return false;
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // One block more than the input is the room OpenSSL asks for when decrypting with padding.
    QByteArray out(cipher.size() + 16, Qt::Uninitialized);
    int l1 = 0, l2 = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &l1,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + l1, &l2) != 1) {
        ERR_clear_error();
        return false;
    }
    // The update step holds back the last block and the final step strips its padding. A 20-byte
    // text arrives as 32 bytes: l1 is 16, l2 is 4, and the buffer is cut to 20.
    out.resize(l1 + l2);
    *plain = out;
    return true;
}

}  // namespace ksef_sim
