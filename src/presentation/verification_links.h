#pragma once
// The KSeF verification links of an invoice: code I (the invoice by seller
// NIP, issue date and document hash) and code II (the issuer's offline
// certificate, signed). The two verification hosts live here and nowhere else.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tarvalo::presentation {

// "https://…" of the production or the test verification service.
QString verification_host(bool production);

// SHA-256 of the bytes, base64url without "=" padding (43 characters).
QString document_hash(const QByteArray &document_bytes);

// "{host}/invoice/{nip}/{dd-MM-yyyy}/{hash}"; hyphens and blanks of the NIP dropped.
QString invoice_link(const QString &host, const QString &nip, const QDate &issue_date, const QString &hash);

// A certificate serial as KSeF writes it: upper-case hexadecimal, at least 16
// digits (leading zeros kept), and an even number of digits.
QString ksef_serial_text(const QString &hex_digits);
QString certificate_serial(X509 *certificate);

// The signed code II link: the text "{host without scheme}/certificate/Nip/{nip}/{nip}/{serial}/{hash}"
// signed with RSASSA-PSS (SHA-256, MGF1-SHA-256, salt 32) for RSA keys or ECDSA
// with SHA-256 (DER) for EC keys, appended as base64url without padding.
// Throws ksef::CryptoError for another key type or a signing failure.
QString certificate_link(const QString &host, const QString &nip, const QString &serial, const QString &hash,
                         EVP_PKEY *key);

// The NIP as written into links and documents: digits only.
QString nip_digits(const QString &nip);

}  // namespace tarvalo::presentation
