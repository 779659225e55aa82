/*
 * Makes and reads signed, encrypted tokens with OpenSSL. encrypt supplies the current time and a
 * random IV to encrypt_with, which builds the header, appends the ciphertext, signs all of it and
 * encodes the result as text. decrypt goes the other way, checking encoding, length, version and
 * signature before it deciphers anything. Failures of OpenSSL and unusable input to these
 * functions surface as FernetError, while the parsing helpers return nullopt.
 */
#include "logic/fernet.h"

#include <QDateTime>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace tarvalo::fernet {

namespace {
constexpr unsigned char kVersion = 0x80;
constexpr int kKeyBytes = 32;
constexpr int kHalfKey = 16;
constexpr int kIvBytes = 16;
constexpr int kBlock = 16;
constexpr int kMacBytes = 32;
constexpr int kHeaderBytes = 1 + 8 + kIvBytes;
// 25 header bytes, 16 of ciphertext and 32 of signature make 73. One block is the least possible,
// since padding turns even empty data into a full block.
constexpr int kMinToken = kHeaderBytes + kBlock + kMacBytes;

QString openssl_error(const char *what) {
    // Takes the oldest error in this thread's queue and drops the rest, so that a later failure
    // does not report a stale one. With an empty queue the text names just the failed call.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString text = QStringLiteral("błąd OpenSSL (%1)").arg(QLatin1String(what));
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += QStringLiteral(": ") + QString::fromLatin1(buf);
    }
    return text;
}

// Lets unique_ptr free the context on the paths where aes_cbc throws, too.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

QByteArray aes_cbc(const QByteArray &key, const QByteArray &iv, const QByteArray &in, bool encrypting) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw FernetError(openssl_error("EVP_CIPHER_CTX_new"));
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypting ? 1 : 0) != 1)
        throw FernetError(openssl_error("EVP_CipherInit_ex"));
    // Padding adds 1 to 16 bytes, so one extra block is enough room. For 20 bytes in, Update
    // writes 16 and Final 16 more; truncate then cuts the 36-byte buffer to 32.
    QByteArray out(in.size() + kBlock, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(in.constData()),
                         static_cast<int>(in.size())) != 1)
        throw FernetError(openssl_error("EVP_CipherUpdate"));
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1) {
        ERR_clear_error();
        // Only reachable on decryption after a valid signature: the key's halves
        // do not belong together or the token was made wrongly.
        throw FernetError(encrypting ? openssl_error("EVP_CipherFinal_ex")
                                     : QStringLiteral("nieprawidłowe dopełnienie danych"));
    }
    out.truncate(written + tail);
    return out;
}

QByteArray hmac_sha256(const QByteArray &key, const QByteArray &data) {
    QByteArray mac(kMacBytes, Qt::Uninitialized);
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()),
              reinterpret_cast<unsigned char *>(mac.data()), &len) ||
        len != kMacBytes)
        throw FernetError(openssl_error("HMAC"));
    return mac;
}

QByteArray random_bytes(int n) {
    QByteArray b(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1) throw FernetError(openssl_error("RAND_bytes"));
    return b;
}
}  // namespace

QByteArray to_base64url(const QByteArray &bytes) { return bytes.toBase64(QByteArray::Base64UrlEncoding); }

std::optional<QByteArray> from_base64url(const QByteArray &text) {
    // Without the abort flag Qt would skip illegal characters instead of reporting them.
    auto r = QByteArray::fromBase64Encoding(text,
                                            QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    // Decoders ignore the unused low bits of the last character; insisting on
    // the canonical form makes every single-character change detectable.
    if (to_base64url(r.decoded) != text) return std::nullopt;
    return r.decoded;
}

std::optional<Key> parse_key(const QByteArray &encoded) {
    auto raw = from_base64url(encoded);
    if (!raw || raw->size() != kKeyBytes) return std::nullopt;
    return Key{raw->left(kHalfKey), raw->mid(kHalfKey)};
}

QByteArray generate_key() { return to_base64url(random_bytes(kKeyBytes)); }

QByteArray encrypt(const Key &key, const QByteArray &data) {
    return encrypt_with(key, data, static_cast<quint64>(QDateTime::currentSecsSinceEpoch()), random_bytes(kIvBytes));
}

QByteArray encrypt_with(const Key &key, const QByteArray &data, quint64 created, const QByteArray &iv) {
    // Key is a plain struct that can be filled without parse_key, and aes_cbc passes bare pointers
    // to OpenSSL, which reads 16 bytes from them whatever the arrays hold. Hence the size checks
    // on key and IV.
    if (key.signing.size() != kHalfKey || key.encryption.size() != kHalfKey)
        throw FernetError(QStringLiteral("nieprawidłowy klucz"));
    if (iv.size() != kIvBytes) throw FernetError(QStringLiteral("nieprawidłowy wektor IV"));
    QByteArray body;
    body.reserve(kHeaderBytes + data.size() + kBlock + kMacBytes);
    body.append(static_cast<char>(kVersion));
    // Highest byte first: 0x01020304 is written as 00 00 00 00 01 02 03 04.
    for (int shift = 56; shift >= 0; shift -= 8) body.append(static_cast<char>((created >> shift) & 0xff));
    body.append(iv);
    body.append(aes_cbc(key.encryption, iv, data, true));
    // The signature is computed before it is appended, so it covers version, time, IV and
    // ciphertext but not itself; it must stay the last step.
    body.append(hmac_sha256(key.signing, body));
    return to_base64url(body);
}

QByteArray decrypt(const Key &key, const QByteArray &token) {
    if (key.signing.size() != kHalfKey || key.encryption.size() != kHalfKey)
        throw FernetError(QStringLiteral("nieprawidłowy klucz"));
    const auto raw = from_base64url(token);
    if (!raw) throw FernetError(QStringLiteral("token nie jest poprawnym tekstem base64url"));
    const QByteArray &b = *raw;
    // Has to come before the version byte and the slices below are read, as they rely on these
    // lengths. What remains after header and signature must be whole cipher blocks.
    if (b.size() < kMinToken || (b.size() - kHeaderBytes - kMacBytes) % kBlock != 0)
        throw FernetError(QStringLiteral("nieprawidłowa długość tokenu"));
    if (static_cast<unsigned char>(b[0]) != kVersion) throw FernetError(QStringLiteral("nieznana wersja tokenu"));
    const QByteArray signed_part = b.left(b.size() - kMacBytes);
    const QByteArray expected = hmac_sha256(key.signing, signed_part);
    // CRYPTO_memcmp takes the same time wherever the bytes differ. Comparing before decryption
    // keeps an altered token from reaching the padding check, whose error would otherwise tell
    // something about the data.
    if (CRYPTO_memcmp(expected.constData(), b.constData() + signed_part.size(), kMacBytes) != 0)
        throw FernetError(QStringLiteral("podpis tokenu się nie zgadza (inny klucz lub zmieniony token)"));
    // Skips version and creation time; the time is covered by the signature but not evaluated. In
    // a 73-byte token the signed part has 41 bytes, of which the last 16 are ciphertext.
    const QByteArray iv = b.mid(1 + 8, kIvBytes);
    return aes_cbc(key.encryption, iv, signed_part.mid(kHeaderBytes), false);
}

}  // namespace tarvalo::fernet
