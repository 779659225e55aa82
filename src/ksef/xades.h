#pragma once
// Enveloped XAdES-BES signature (XML-DSig with XAdES 1.3.2 qualifying
// properties) for the KSeF authentication request, on libxml2 and OpenSSL.
#include "ksef/crypto_util.h"

#include <QByteArray>

#include <libxml/tree.h>

namespace tarvalo::ksef {

inline constexpr const char *kXmlDsigNs = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char *kXadesNs = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr const char *kExcC14nAlg = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr const char *kEnvelopedAlg = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr const char *kRsaSha256Alg = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char *kEcdsaSha256Alg = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
inline constexpr const char *kSha256Alg = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr const char *kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";

// Signs the document of `root` (its document element) in place: appends
// ds:Signature as the last child of `root` and returns it. RSA keys sign with
// PKCS#1 v1.5 SHA-256, elliptic-curve keys with ECDSA SHA-256 in the raw r||s
// form of XML-DSig. Throws CryptoError: "Unsupported key type" for other keys,
// OpenSSL's text for a bad certificate or a failed signature.
xmlNodePtr sign_xades_bes(xmlNodePtr root, EVP_PKEY *private_key, const QByteArray &certificate_pem);

// The raw XML-DSig form of a DER ECDSA signature: r then s, each big-endian
// and exactly `width` bytes (leading zero bytes kept).
QByteArray ecdsa_der_to_raw(const QByteArray &der, int width);
// The inverse, for verifiers.
QByteArray ecdsa_raw_to_der(const QByteArray &raw);

}  // namespace tarvalo::ksef
