/*
 * Builds the two verification links and the values that go into them. Both links pass the NIP
 * through nip_digits; the certificate link also strips the scheme from the host, signs the
 * remaining text and appends the signature. Hash and serial arrive as finished text, and OpenSSL
 * failures surface as ksef::CryptoError.
 */
#include "presentation/verification_links.h"

#include "ksef/crypto_util.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

namespace tarvalo::presentation {

using ksef::CryptoError;

QString verification_host(bool production) {
    return production ? QStringLiteral("https://qr.ksef.mf.gov.pl") : QStringLiteral("https://qr-test.ksef.mf.gov.pl");
}

namespace {
// The URL alphabet has "-" and "_" in place of "+" and "/", so an encoded value cannot add a path
// separator to the link.
QString base64url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString without_scheme(const QString &host) {
    const qsizetype at = host.indexOf(QLatin1String("://"));
    QString h = at < 0 ? host : host.mid(at + 3);
    while (h.endsWith(QLatin1Char('/'))) h.chop(1);
    return h;
}

QByteArray sign(EVP_PKEY *key, const QByteArray &data) {
    const int type = EVP_PKEY_get_base_id(key);
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) throw CryptoError(QStringLiteral("Unsupported Key Type"));
    ksef::EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    // Set by EVP_DigestSignInit and owned by ctx, so it must not be freed separately.
    EVP_PKEY_CTX *pctx = nullptr;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1)
        throw CryptoError(ksef::openssl_error_text());
    if (type == EVP_PKEY_RSA) {
        // The verification service accepts PSS only, never PKCS#1 v1.5.
        if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) != 1)
            throw CryptoError(ksef::openssl_error_text());
    }
    size_t len = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    // With a null buffer the call only reports the largest size the signature can take.
    if (EVP_DigestSign(ctx.get(), nullptr, &len, in, static_cast<size_t>(data.size())) != 1)
        throw CryptoError(ksef::openssl_error_text());
    QByteArray sig(static_cast<qsizetype>(len), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, in,
                       static_cast<size_t>(data.size())) != 1)
        throw CryptoError(ksef::openssl_error_text());
    // A DER-encoded ECDSA signature varies in length and may be shorter than that maximum; without
    // the cut, leftover zero bytes would end up in the link.
    sig.resize(static_cast<qsizetype>(len));
    return sig;
}
}  // namespace

QString document_hash(const QByteArray &document_bytes) { return base64url(ksef::sha256(document_bytes)); }

// Drops hyphens and white space and keeps every other character: "123-456-78-90" becomes
// "1234567890".
QString nip_digits(const QString &nip) {
    QString out;
    for (QChar c : nip)
        if (c != QLatin1Char('-') && !c.isSpace()) out += c;
    return out;
}

// The host is used as passed, scheme included, so it should not end in a slash.
QString invoice_link(const QString &host, const QString &nip, const QDate &issue_date, const QString &hash) {
    return QStringLiteral("%1/invoice/%2/%3/%4")
        .arg(host, nip_digits(nip), issue_date.toString(QStringLiteral("dd-MM-yyyy")), hash);
}

QString ksef_serial_text(const QString &hex_digits) {
    // Zeros are stripped before padding, so the result does not depend on how many the input had:
    // "0abc" becomes "ABC" and then thirteen zeros and "ABC". A 17-digit serial gets one zero to
    // make 18.
    QString s = hex_digits.toUpper();
    while (s.size() > 1 && s.startsWith(QLatin1Char('0'))) s.remove(0, 1);
    if (s.size() < 16) s = s.rightJustified(16, QLatin1Char('0'));
    if (s.size() % 2) s.prepend(QLatin1Char('0'));
    return s;
}

QString certificate_serial(X509 *certificate) {
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr);
    if (!bn) throw CryptoError(ksef::openssl_error_text());
    char *hex = BN_bn2hex(bn);
    BN_free(bn);
    if (!hex) throw CryptoError(ksef::openssl_error_text());
    const QString text = QString::fromLatin1(hex);
    OPENSSL_free(hex);
    // BN_bn2hex marks a negative number with a leading "-", which has no place in the hexadecimal
    // form.
    if (text.startsWith(QLatin1Char('-'))) throw CryptoError(QStringLiteral("Ujemny numer seryjny certyfikatu"));
    return ksef_serial_text(text);
}

QString certificate_link(const QString &host, const QString &nip, const QString &serial, const QString &hash,
                         EVP_PKEY *key) {
    const QString digits = nip_digits(nip);
    // The signature covers exactly these UTF-8 bytes, and the same string goes into the link;
    // changing one without the other would invalidate it. The NIP fills both places marked %2.
    const QString signed_text =
        QStringLiteral("%1/certificate/Nip/%2/%2/%3/%4").arg(without_scheme(host), digits, serial, hash);
    return QStringLiteral("https://") + signed_text + QLatin1Char('/') + base64url(sign(key, signed_text.toUtf8()));
}

}  // namespace tarvalo::presentation
