/*
 * Turns passwords into self-describing texts and checks typed passwords against them.
 * hash_password draws a fresh salt, derives a key and joins scheme, count, salt and hash with "$".
 * verify_password splits such a text, takes the count, salt and hash length from it, derives again
 * and compares. A stored text that looks like a bare SHA-1 digest takes a shorter path of its own.
 * No state is kept between calls.
 */
#include "logic/password_hash.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>
#include <stdexcept>

namespace tarvalo {

namespace {
const QString kScheme = QStringLiteral("pbkdf2_sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored count above this is refused rather than computed: a damaged or
// hostile database must not be able to stall the login for minutes.
constexpr int kMaxIterations = 10000000;

// The caller picks the output length, because verification must derive as many bytes as the stored
// hash holds. OpenSSL reports success as 1; any other result throws, so the uninitialized buffer
// is never returned.
QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length) {
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
    return out;
}

bool same_bytes(const QByteArray &a, const QByteArray &b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be compared
    // first.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

std::optional<QByteArray> strict_base64(const QString &text) {
    const QByteArray latin = text.toLatin1();
    auto r = QByteArray::fromBase64Encoding(latin, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the decoded bytes again must give the same text, so each value has one accepted
    // spelling: "QQ" and "QR==" are both refused, since the byte "A" encodes as "QQ==".
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok || r.decoded.toBase64() != latin) return std::nullopt;
    return r.decoded;
}

bool is_legacy_digest(const QString &s) {
    // A SHA-1 digest is 20 bytes, so 40 digits. Upper-case digits do not count as legacy; such a
    // text goes on to the "$" format and fails there.
    if (s.size() != 40) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
}  // namespace

QString hash_password(const QString &password) { return hash_password(password, kPasswordIterations); }

QString hash_password(const QString &password, int iterations) {
    // The same bounds as in verify_password, so a hash made here is not refused later for its
    // count.
    if (iterations < 1 || iterations > kMaxIterations) throw std::invalid_argument("iteration count out of range");
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("RAND_bytes failed");
    const QByteArray hash = pbkdf2(password.toUtf8(), salt, iterations, kHashBytes);
    // Neither decimal digits nor base64 contain "$", so splitting the text gives exactly these
    // four parts back.
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

bool verify_password(const QString &password, const QString &stored, bool *needs_upgrade) {
    // Cleared first, so the early returns below all leave it false.
    if (needs_upgrade) *needs_upgrade = false;
    if (is_legacy_digest(stored)) {
        const bool ok = same_bytes(legacy_sha1_hex(password).toLatin1(), stored.toLatin1());
        if (ok && needs_upgrade) *needs_upgrade = true;
        return ok;
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool number = false;
    const int iterations = parts[1].toInt(&number);
    // The count must be in its plain decimal form: "0600000" reads as 600000 but is refused. The
    // range is checked here, before any derivation is started.
    if (!number || iterations < 1 || iterations > kMaxIterations || parts[1] != QString::number(iterations)) return false;
    const auto salt = strict_base64(parts[2]);
    const auto hash = strict_base64(parts[3]);
    // The hash length becomes the output length of the derivation below, so it is held to 16 to 64
    // bytes; new hashes have 32.
    if (!salt || !hash || salt->isEmpty() || hash->size() < 16 || hash->size() > 64) return false;
    const bool ok = same_bytes(pbkdf2(password.toUtf8(), *salt, iterations, static_cast<int>(hash->size())), *hash);
    // A matching hash made with 100000 iterations asks for an upgrade; one with 600000 or more
    // does not.
    if (ok && needs_upgrade) *needs_upgrade = iterations < kPasswordIterations;
    return ok;
}

QString legacy_sha1_hex(const QString &password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace tarvalo
