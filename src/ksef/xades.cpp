/*
 * Builds a ds:Signature element beside the document, hashes and signs its parts, and hangs it
 * under the root. The order matters: the document is hashed before the signature is attached, then
 * the tree with the signed properties is built, their digest is put into SignedInfo, and
 * SignedInfo is signed last. Two elements are therefore created empty and filled at the end. Small
 * helpers write nodes, read issuer and serial from the certificate and call OpenSSL, while two
 * conversion functions switch ECDSA signatures between DER and the fixed-width form XML-DSig uses.
 */
#include "ksef/xades.h"
#include "logic/clock.h"

#include "ksef/xml_c14n.h"

#include <QDateTime>
#include <QUuid>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

namespace tarvalo::ksef {

namespace {
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

xmlNodePtr add(xmlNodePtr parent, xmlNsPtr ns, const char *name, const QByteArray &text = {}) {
    // xmlNewTextChild escapes the text (issuer names may hold "&" or "<").
    return xmlNewTextChild(parent, ns, X(name), text.isNull() ? nullptr : X(text.constData()));
}

void set_attr(xmlNodePtr node, const char *name, const QByteArray &value) {
    xmlSetProp(node, X(name), X(value.constData()));
}

xmlNodePtr add_algorithm(xmlNodePtr parent, xmlNsPtr ns, const char *name, const char *algorithm) {
    xmlNodePtr node = add(parent, ns, name);
    set_attr(node, "Algorithm", algorithm);
    return node;
}

QByteArray b64_sha256(const QByteArray &data) { return sha256(data).toBase64(); }

// With the ESC_MSB flag left in, the two UTF-8 bytes of a letter such as ą would come out as the
// text \C4\85.
QByteArray issuer_rfc4514(X509 *cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // RFC 2253 flags give the RFC 4514 string form; UTF-8 kept as is.
    if (X509_NAME_print_ex(bio.get(), X509_get_issuer_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        throw CryptoError(QStringLiteral("Could not read the certificate issuer: ") + openssl_error_text());
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(len));
}

// XML-DSig wants the serial as a decimal number: bytes 01 00 give "256". Serials may be up to 20
// bytes long, more than a 64-bit integer holds, hence BIGNUM.
QByteArray serial_decimal(X509 *cert) {
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr), BN_free);
    char *dec = bn ? BN_bn2dec(bn.get()) : nullptr;
    if (!dec)
        throw CryptoError(QStringLiteral("Could not read the certificate serial number: ") + openssl_error_text());
    QByteArray out(dec);
    OPENSSL_free(dec);
    return out;
}

QByteArray sign_sha256(EVP_PKEY *key, const QByteArray &data, bool rsa) {
    // Clears older entries of this thread's error queue, so that the text in the exception comes
    // from this signature.
    ERR_clear_error();
    EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX *pctx = nullptr;
    size_t len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1 ||
        (rsa && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0) ||
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size())) != 1)
        throw CryptoError(QStringLiteral("Signing failed: ") + openssl_error_text());
    // The first call gave an upper limit. An ECDSA signature in DER varies in length, so the
    // second call sets len to the real size and the array is cut to it.
    QByteArray sig(static_cast<qsizetype>(len), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size())) != 1)
        throw CryptoError(QStringLiteral("Signing failed: ") + openssl_error_text());
    sig.resize(static_cast<qsizetype>(len));
    return sig;
}
}  // namespace

QByteArray ecdsa_der_to_raw(const QByteArray &der, int width) {
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, der.size()), ECDSA_SIG_free);
    if (!sig)
        throw CryptoError(QStringLiteral("Invalid ECDSA signature: ") + openssl_error_text());
    // DER drops leading zero bytes and adds one when the top bit is set, so r and s vary in
    // length. With width 32, an r of 31 bytes gets one zero in front, and s starts at byte 32.
    QByteArray raw(2 * width, '\0');
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, width) != width ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + width, width) != width)
        throw CryptoError(QStringLiteral("ECDSA signature does not fit the key size"));
    return raw;
}

QByteArray ecdsa_raw_to_der(const QByteArray &raw) {
    if (raw.isEmpty() || raw.size() % 2)
        throw CryptoError(QStringLiteral("Invalid raw ECDSA signature length"));
    const int width = static_cast<int>(raw.size() / 2);
    const auto *in = reinterpret_cast<const unsigned char *>(raw.constData());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    BIGNUM *r = BN_bin2bn(in, width, nullptr);
    BIGNUM *s = BN_bin2bn(in + width, width, nullptr);
    // After success sig owns r and s; freeing them here as well would free them twice. On failure
    // they still belong to this function, and BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        throw CryptoError(QStringLiteral("Invalid raw ECDSA signature"));
    }
    unsigned char *der = nullptr;
    const int len = i2d_ECDSA_SIG(sig.get(), &der);
    if (len <= 0)
        throw CryptoError(QStringLiteral("Invalid raw ECDSA signature"));
    QByteArray out(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    return out;
}

xmlNodePtr sign_xades_bes(xmlNodePtr root, EVP_PKEY *private_key, const QByteArray &certificate_pem) {
    if (!root || !root->doc)
        throw CryptoError(QStringLiteral("No document to sign"));
    const X509Ptr cert = load_certificate_pem(certificate_pem);
    // A null key becomes EVP_PKEY_NONE and is refused below like an unsupported type.
    const int key_type = private_key ? EVP_PKEY_get_base_id(private_key) : EVP_PKEY_NONE;
    const bool is_ec = key_type == EVP_PKEY_EC;
    const bool is_rsa = key_type == EVP_PKEY_RSA;  // RSA-PSS keys are refused by KSeF
    if (!is_ec && !is_rsa)
        throw CryptoError(QStringLiteral("Unsupported key type"));

    xmlDocPtr doc = root->doc;
    // URI="" with the enveloped transform is the whole document without the signature;
    // it is not attached yet, so this is the document as it stands.
    const QByteArray document_digest = b64_sha256(
        root == xmlDocGetRootElement(doc) ? exclusive_c14n(doc) : exclusive_c14n(doc, root));

    // An XML ID may not begin with a digit, and a UUID may, hence the prefix. Both ids are used
    // again below in Target and URI.
    const QByteArray signature_id = "Signature-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    const QByteArray properties_id =
        "SignedProperties-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    const QByteArray cert_der = certificate_der(cert.get());

    // Belongs to doc but is not linked into the tree yet, so nothing but guard would free it.
    xmlNodePtr signature = xmlNewDocNode(doc, nullptr, X("Signature"), nullptr);
    // A failure on the way leaves the document as it was.
    struct Guard {
        xmlNodePtr node;
        ~Guard() {
            if (node) {
                // Needed once the signature hangs under root: xmlFreeNode does not take a node out
                // of its parent's list.
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
        }
    } guard{signature};
    xmlNsPtr ds = xmlNewNs(signature, X(kXmlDsigNs), X("ds"));
    xmlSetNs(signature, ds);
    set_attr(signature, "Id", signature_id);

    xmlNodePtr signed_info = add(signature, ds, "SignedInfo");
    add_algorithm(signed_info, ds, "CanonicalizationMethod", kExcC14nAlg);
    // Must name the algorithm that sign_sha256 and the raw conversion below really produce, or a
    // verifier rejects the signature.
    add_algorithm(signed_info, ds, "SignatureMethod", is_ec ? kEcdsaSha256Alg : kRsaSha256Alg);

    xmlNodePtr doc_ref = add(signed_info, ds, "Reference");
    set_attr(doc_ref, "URI", "");
    xmlNodePtr transforms = add(doc_ref, ds, "Transforms");
    // Order counts: the verifier first takes the signature out, then canonicalises, and so gets
    // the bytes hashed in document_digest.
    add_algorithm(transforms, ds, "Transform", kEnvelopedAlg);
    add_algorithm(transforms, ds, "Transform", kExcC14nAlg);
    add_algorithm(doc_ref, ds, "DigestMethod", kSha256Alg);
    add(doc_ref, ds, "DigestValue", document_digest);

    xmlNodePtr props_ref = add(signed_info, ds, "Reference");
    set_attr(props_ref, "URI", "#" + properties_id);
    set_attr(props_ref, "Type", kSignedPropertiesType);
    add_algorithm(add(props_ref, ds, "Transforms"), ds, "Transform", kExcC14nAlg);
    add_algorithm(props_ref, ds, "DigestMethod", kSha256Alg);
    xmlNodePtr props_digest = add(props_ref, ds, "DigestValue", "");

    xmlNodePtr signature_value = add(signature, ds, "SignatureValue", "");
    add(add(add(signature, ds, "KeyInfo"), ds, "X509Data"), ds, "X509Certificate", cert_der.toBase64());

    xmlNodePtr object = add(signature, ds, "Object");
    // Declares the same prefix and URI again for the ds nodes below. Exclusive canonicalisation
    // writes a namespace where it is used, so the extra declaration does not change the hashed
    // bytes.
    xmlNsPtr ds_on_object = xmlNewNs(object, X(kXmlDsigNs), X("ds"));
    xmlNsPtr xades = xmlNewNs(object, X(kXadesNs), X("xades"));
    xmlNodePtr qualifying = add(object, xades, "QualifyingProperties");
    set_attr(qualifying, "Target", "#" + signature_id);
    xmlNodePtr signed_props = add(qualifying, xades, "SignedProperties");
    set_attr(signed_props, "Id", properties_id);
    xmlNodePtr sig_props = add(signed_props, xades, "SignedSignatureProperties");
    add(sig_props, xades, "SigningTime",
        clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1());
    xmlNodePtr cert_node = add(add(sig_props, xades, "SigningCertificate"), xades, "Cert");
    xmlNodePtr cert_digest = add(cert_node, xades, "CertDigest");
    add_algorithm(cert_digest, ds_on_object, "DigestMethod", kSha256Alg);
    // Hashes the same DER bytes that KeyInfo carries, which ties the signed properties to that
    // certificate.
    add(cert_digest, ds_on_object, "DigestValue", b64_sha256(cert_der));
    xmlNodePtr issuer_serial = add(cert_node, xades, "IssuerSerial");
    add(issuer_serial, ds_on_object, "X509IssuerName", issuer_rfc4514(cert.get()));
    add(issuer_serial, ds_on_object, "X509SerialNumber", serial_decimal(cert.get()));

    xmlAddChild(root, signature);

    // Exclusive canonicalisation does not depend on the element's place, so the
    // properties are hashed where they stand, then SignedInfo is complete.
    xmlNodeSetContent(props_digest, X(b64_sha256(exclusive_c14n(doc, signed_props)).constData()));
    // SignedInfo must stay as it is from here on, and a later change to the document or the signed
    // properties would no longer match its digests.
    QByteArray sig = sign_sha256(private_key, exclusive_c14n(doc, signed_info), is_rsa);
    // Rounds bits up to bytes: 256 bits give 32 and a 64-byte signature, 521 bits give 66 and 132
    // bytes. RSA signatures go in unchanged.
    if (is_ec)
        sig = ecdsa_der_to_raw(sig, (EVP_PKEY_get_bits(private_key) + 7) / 8);
    xmlNodeSetContent(signature_value, X(sig.toBase64().constData()));
    // Done after the last step that can throw: from here the tree under root owns the signature.
    guard.node = nullptr;
    return signature;
}

}  // namespace tarvalo::ksef
