/*
 * Checks a signed AuthTokenRequest and extracts the login data from it. Control runs one way:
 * parse, check the element order, match the digests in SignedInfo, load the certificate, verify
 * the signature value, then compare the certificate digest held in the signed properties. The
 * first failed step returns through fail with a code and a message. The small node helpers accept
 * null, so lookups can be chained and a missing element surfaces as empty text or a failed
 * comparison.
 */
#include "sim_xades_verify.h"

#include "ksef/xades.h"
#include "ksef/xml_c14n.h"

#include <QList>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
struct DocFree { void operator()(xmlDoc *d) const { xmlFreeDoc(d); } };

const char *kAuthNs20 = "http://ksef.mf.gov.pl/auth/token/2.0";
const char *kAuthNs21 = "http://ksef.mf.gov.pl/auth/token/2.1";

// Compares the namespace URI, not the prefix, so documents may choose their own prefixes. An
// element without a namespace never matches.
bool is(xmlNodePtr n, const char *ns, const char *name) {
    return n && n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST ns) &&
           xmlStrEqual(n->name, BAD_CAST name);
}

// Skips text, comments and processing instructions, so indentation between elements does not
// affect positions or counts.
QList<xmlNodePtr> children(xmlNodePtr n) {
    QList<xmlNodePtr> out;
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out << c;
    return out;
}

xmlNodePtr child(xmlNodePtr n, const char *ns, const char *name) {
    for (xmlNodePtr c : children(n))
        if (is(c, ns, name))
            return c;
    return nullptr;
}

// Gathers the text of all descendants too. libxml2 allocates the buffer, so it is copied and then
// released with xmlFree.
QString text(xmlNodePtr n) {
    if (!n)
        return {};
    xmlChar *t = xmlNodeGetContent(n);
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

QString attr(xmlNodePtr n, const char *name) {
    xmlChar *v = n ? xmlGetNoNsProp(n, BAD_CAST name) : nullptr;
    if (!v)
        return {};
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return s;
}

// Needed beside attr, which gives an empty string both for a missing attribute and for one present
// but empty.
bool has_attr(xmlNodePtr n, const char *name) { return n && xmlHasNsProp(n, BAD_CAST name, nullptr); }

// Visits n, its following siblings and everything below them, in document order. Matches inside
// other matches are collected as well.
void collect(xmlNodePtr n, const char *ns, const char *name, QList<xmlNodePtr> *out) {
    for (xmlNodePtr c = n; c; c = c->next) {
        if (is(c, ns, name))
            *out << c;
        if (c->type == XML_ELEMENT_NODE)
            collect(c->children, ns, name, out);
    }
}

// Depth-first search over n, its siblings and their descendants; the first match in document order
// wins.
xmlNodePtr find_by_id(xmlNodePtr n, const QString &id) {
    for (xmlNodePtr c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (attr(c, "Id") == id)
            return c;
        if (xmlNodePtr found = find_by_id(c->children, id))
            return found;
    }
    return nullptr;
}

// Keeps the login fields read so far but drops the certificate, so a failed result never carries
// one.
SignedLogin fail(SignedLogin r, int code, const QString &why) {
    r.error_code = code;
    r.error = why;
    r.certificate.reset();
    return r;
}

// For ECDSA, sig must already be DER encoded. The padding can be set only after the init call has
// filled pctx, which belongs to ctx and is not freed separately. OpenSSL may return 0 or a
// negative value on failure, hence the comparison with 1; the error queue is cleared so leftovers
// don't confuse later calls.
bool verify_signature(EVP_PKEY *key, bool rsa, const QByteArray &data, const QByteArray &sig) {
    EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX *pctx = nullptr;
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) == 1 &&
                    (!rsa || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) > 0) &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
                                     static_cast<size_t>(sig.size()),
                                     reinterpret_cast<const unsigned char *>(data.constData()),
                                     static_cast<size_t>(data.size())) == 1;
    ERR_clear_error();
    return ok;
}
}  // namespace

SignedLogin verify_signed_login(const QByteArray &xml) {
    SignedLogin r;
    // No network, no external entities, no DTD loading; a document type is refused.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Malformed input yields a null document, while a DOCTYPE shows up as a subset; both end with
    // the same code.
    if (!doc || doc->intSubset || doc->extSubset)
        return fail(std::move(r), 21001, QStringLiteral("Nieczytelna treść dokumentu."));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // The root decides which version's namespace the following request elements must use, so
    // mixing 2.0 and 2.1 among them fails.
    const char *ns = nullptr;
    if (is(root, kAuthNs20, "AuthTokenRequest"))
        ns = kAuthNs20;
    else if (is(root, kAuthNs21, "AuthTokenRequest"))
        ns = kAuthNs21;
    else
        return fail(std::move(r), 21401, QStringLiteral("Dokument nie jest zgodny ze schematem (AuthTokenRequest)."));

    const QList<xmlNodePtr> kids = children(root);
    // Cursor over the root's child elements. Each accepted element advances it, which enforces the
    // order, and next_is checks the bound before reading.
    int i = 0;
    auto next_is = [&](const char *name) { return i < kids.size() && is(kids[i], ns, name); };
    if (!next_is("Challenge"))
        return fail(std::move(r), 21401, QStringLiteral("Dokument nie jest zgodny ze schematem: brak elementu Challenge."));
    r.challenge = text(kids[i++]);
    if (!next_is("ContextIdentifier") || children(kids[i]).size() != 1)
        return fail(std::move(r), 21401, QStringLiteral("Dokument nie jest zgodny ze schematem: ContextIdentifier."));
    // The name of the single child becomes the context type and its text the value: a Nip child
    // gives type "Nip".
    xmlNodePtr ctx_id = children(kids[i++]).first();
    r.context_type = QString::fromUtf8(reinterpret_cast<const char *>(ctx_id->name));
    r.context_value = text(ctx_id);
    if (!next_is("SubjectIdentifierType"))
        return fail(std::move(r), 21401, QStringLiteral("Dokument nie jest zgodny ze schematem: SubjectIdentifierType."));
    r.subject_identifier_type = text(kids[i++]);
    if (r.subject_identifier_type != "certificateSubject" && r.subject_identifier_type != "certificateFingerprint")
        return fail(std::move(r), 21401, QStringLiteral("Nieprawidłowa wartość SubjectIdentifierType."));
    // Optional element: stepped over without reading its contents.
    if (next_is("AuthorizationPolicy"))
        ++i;

    QList<xmlNodePtr> signatures;
    // Searches the whole tree rather than just the root's children, so a signature nested
    // elsewhere also counts towards the limit of one.
    collect(root, kXmlDsigNs, "Signature", &signatures);
    if (signatures.isEmpty())
        return fail(std::move(r), 9102, QStringLiteral("Brak podpisu."));
    if (signatures.size() > 1)
        return fail(std::move(r), 9103, QStringLiteral("Zbyt wiele podpisów."));
    xmlNodePtr signature = signatures.first();
    // The signature must be the root's last child and the cursor must stand on it. With a policy
    // present there are five children and i is 4; without it, four and 3. An extra element breaks
    // the equality.
    if (signature->parent != root || i != kids.size() - 1 || kids.last() != signature)
        return fail(std::move(r), 21401, QStringLiteral("Dokument nie jest zgodny ze schematem: nieoczekiwane elementy."));

    const QString bad = QStringLiteral("Nieprawidłowy podpis: %1");
    xmlNodePtr signed_info = child(signature, kXmlDsigNs, "SignedInfo");
    if (!signed_info)
        return fail(std::move(r), 9105, bad.arg("brak SignedInfo"));
    if (attr(child(signed_info, kXmlDsigNs, "CanonicalizationMethod"), "Algorithm") != kExcC14nAlg)
        return fail(std::move(r), 9105, bad.arg("nieobsługiwana metoda kanonikalizacji"));
    const QString method = attr(child(signed_info, kXmlDsigNs, "SignatureMethod"), "Algorithm");
    // This flag later selects the expected key type, the padding and the signature encoding.
    const bool rsa = method == kRsaSha256Alg;
    if (!rsa && method != kEcdsaSha256Alg)
        return fail(std::move(r), 9105, bad.arg("nieobsługiwany algorytm podpisu " + method));

    bool covers_document = false, covers_properties = false;
    xmlNodePtr signed_properties = nullptr;
    // Every Reference must pass its digest check, whatever it points at. The two flags record
    // whether the required targets were among them.
    for (xmlNodePtr ref : children(signed_info)) {
        if (!is(ref, kXmlDsigNs, "Reference"))
            continue;
        if (attr(child(ref, kXmlDsigNs, "DigestMethod"), "Algorithm") != kSha256Alg)
            return fail(std::move(r), 9105, bad.arg("nieobsługiwany algorytm skrótu"));
        bool enveloped = false;
        for (xmlNodePtr t : children(child(ref, kXmlDsigNs, "Transforms"))) {
            const QString alg = attr(t, "Algorithm");
            if (alg == kEnvelopedAlg)
                enveloped = true;
            else if (alg != kExcC14nAlg)
                return fail(std::move(r), 9105, bad.arg("nieobsługiwane przekształcenie " + alg));
        }
        if (!has_attr(ref, "URI"))
            return fail(std::move(r), 9105, bad.arg("odwołanie bez URI"));
        const QString uri = attr(ref, "URI");
        QByteArray data;
        // An empty URI means the whole document. Its digest is stored inside the signature, so the
        // signature itself has to be left out of the digested data, which is what the enveloped
        // transform declares.
        if (uri.isEmpty()) {
            if (!enveloped)
                return fail(std::move(r), 9105, bad.arg("podpis dokumentu bez przekształcenia enveloped"));
            data = exclusive_c14n(doc.get(), nullptr, signature);
            covers_document = true;
        } else if (uri.startsWith('#')) {
            xmlNodePtr target = find_by_id(root, uri.mid(1));
            if (!target)
                return fail(std::move(r), 9105, bad.arg("nie znaleziono elementu " + uri));
            // A reference to some other element still has its digest checked, but does not count
            // as covering the properties.
            if (attr(ref, "Type") == kSignedPropertiesType && is(target, kXadesNs, "SignedProperties")) {
                covers_properties = true;
                signed_properties = target;
            }
            data = exclusive_c14n(doc.get(), target);
        } else {
            return fail(std::move(r), 9105, bad.arg("odwołanie zewnętrzne " + uri));
        }
        if (QString::fromLatin1(sha256(data).toBase64()) != text(child(ref, kXmlDsigNs, "DigestValue")).trimmed())
            return fail(std::move(r), 9105, bad.arg("niezgodny skrót odwołania \"" + uri + "\""));
    }
    // Matching digests alone are not enough, since the references might cover only part of the
    // content.
    if (!covers_document)
        return fail(std::move(r), 9105, bad.arg("podpis nie obejmuje dokumentu"));
    if (!covers_properties)
        return fail(std::move(r), 9105, bad.arg("brak podpisanych właściwości XAdES"));

    xmlNodePtr cert_node =
        child(child(child(signature, kXmlDsigNs, "KeyInfo"), kXmlDsigNs, "X509Data"), kXmlDsigNs, "X509Certificate");
    const QByteArray der = QByteArray::fromBase64(text(cert_node).remove(QRegularExpression("\\s")).toLatin1());
    // d2i_X509 advances the pointer it is given, so it gets a separate one; der stays intact for
    // the certificate digest below.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509Ptr cert(der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, der.size()));
    ERR_clear_error();
    if (!cert)
        return fail(std::move(r), 21115, QStringLiteral("Nieprawidłowy certyfikat."));
    // Borrowed from cert, so it must not be freed and is valid only while cert lives.
    EVP_PKEY *key = X509_get0_pubkey(cert.get());
    const int type = key ? EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
    if ((rsa && type != EVP_PKEY_RSA) || (!rsa && type != EVP_PKEY_EC))
        return fail(std::move(r), 9105, bad.arg("algorytm podpisu niezgodny z kluczem certyfikatu"));
    if (rsa && EVP_PKEY_get_bits(key) < 2048)
        return fail(std::move(r), 21115, QStringLiteral("Nieprawidłowy certyfikat: klucz RSA krótszy niż 2048 bitów."));

    QByteArray value = QByteArray::fromBase64(
        text(child(signature, kXmlDsigNs, "SignatureValue")).remove(QRegularExpression("\\s")).toLatin1());
    // For a 256-bit curve each half is (256 + 7) / 8 = 32 bytes, 64 in total; for 521 bits it is
    // 66, so 132. OpenSSL expects DER, hence the conversion once the length is right.
    if (!rsa) {
        // XML-DSig carries r||s, each of the curve's size.
        if (value.size() != 2 * ((EVP_PKEY_get_bits(key) + 7) / 8))
            return fail(std::move(r), 9105, bad.arg("nieprawidłowa długość podpisu ECDSA"));
        value = ecdsa_raw_to_der(value);
    }
    // The key signs only the canonical SignedInfo; the digests matched above tie the document and
    // the properties to it.
    if (!verify_signature(key, rsa, exclusive_c14n(doc.get(), signed_info), value))
        return fail(std::move(r), 9105, bad.arg("wartość podpisu niezgodna"));

    // Reads from the node whose digest was matched, so the signing time and certificate digest are
    // covered by the signature. It cannot be null here, because covers_properties was set together
    // with it.
    xmlNodePtr ssp = child(signed_properties, kXadesNs, "SignedSignatureProperties");
    if (text(child(ssp, kXadesNs, "SigningTime")).isEmpty())
        return fail(std::move(r), 9105, bad.arg("brak czasu złożenia podpisu"));
    xmlNodePtr digest = child(child(child(child(ssp, kXadesNs, "SigningCertificate"), kXadesNs, "Cert"), kXadesNs,
                                    "CertDigest"),
                              kXmlDsigNs, "DigestValue");
    // Ties the signature to this exact certificate: another one holding the same key would verify
    // above but fail here.
    if (text(digest).trimmed() != QString::fromLatin1(sha256(der).toBase64()))
        return fail(std::move(r), 9105, bad.arg("skrót certyfikatu podpisującego niezgodny"));

    // Ownership moves to the result only now, after the last check.
    r.certificate = std::move(cert);
    return r;
}

}  // namespace ksef_sim
