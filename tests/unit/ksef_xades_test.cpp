// XAdES-BES signatures of the KSeF login document, verified by the independent
// xmlsec1 with the signer's certificate as the only trusted one.
#include "ksef/self_signed.h"
#include "ksef/xades.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

namespace {

// The elements are in a default namespace, so XPath expressions reach them only through the prefix
// a registered in xpath().
const char *kLoginDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"
    "<Challenge>20250514-CR-226FB7B000-3ACF9BE4C0-10</Challenge>"
    "<ContextIdentifier><Nip>5265877635</Nip></ContextIdentifier>"
    "<SubjectIdentifierType>certificateSubject</SubjectIdentifierType></AuthTokenRequest>";

struct DocFree { void operator()(xmlDoc *d) const { xmlFreeDoc(d); } };
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Returns null when the text is not well-formed. XML_PARSE_NONET keeps the parser from fetching
// anything over the network.
DocPtr parse(const QByteArray &xml) {
    return DocPtr(xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
}

// libxml2 allocates the output buffer, so it is copied and then released with xmlFree. The
// signature has to survive this step, because xmlsec1 verifies the serialised bytes and not the
// tree that was signed.
QByteArray serialise(xmlDoc *doc) {
    xmlChar *buf = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    QByteArray out(reinterpret_cast<const char *>(buf), len);
    xmlFree(buf);
    return out;
}

// Texts of the nodes an XPath (prefixes ds, xades, a) selects.
QStringList xpath(const QByteArray &xml, const char *expr) {
    DocPtr doc = parse(xml);
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc.get());
    // XPath 1.0 has no default namespace: a name without a prefix matches only elements in no
    // namespace, so each namespace needs one here.
    xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST kXmlDsigNs);
    xmlXPathRegisterNs(ctx, BAD_CAST "xades", BAD_CAST kXadesNs);
    xmlXPathRegisterNs(ctx, BAD_CAST "a", BAD_CAST "http://ksef.mf.gov.pl/auth/token/2.0");
    xmlXPathObjectPtr res = xmlXPathEvalExpression(BAD_CAST expr, ctx);
    QStringList out;
    // An expression that fails or selects nothing gives an empty list. Callers then read value(0),
    // which is an empty string and not an out-of-range access.
    if (res && res->nodesetval)
        for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = res->nodesetval->nodeTab[i];
            xmlChar *content = xmlNodeGetContent(n);
            QString name = QString::fromUtf8(reinterpret_cast<const char *>(n->name));
            // An element without children yields its name, because its text would be empty.
            // Attributes yield their value and other elements their joined text, so each selected
            // node adds one entry and size() counts nodes.
            out << (n->type == XML_ELEMENT_NODE && !n->children ? name
                                                                  : QString::fromUtf8(reinterpret_cast<char *>(content)));
            xmlFree(content);
        }
    // The result points to nodes of doc, so it is freed while doc is still alive; doc itself goes
    // when the function returns.
    xmlXPathFreeObject(res);
    xmlXPathFreeContext(ctx);
    return out;
}

// Keeps the certificate beside the signed text, so a test can name the right signer as trusted.
struct Signed {
    QByteArray xml;
    QByteArray certificate_pem;
};

// Parses a fresh copy of the login document for each call, so signatures never pile up in one
// tree. The signature node belongs to the document, which is why the text is serialised before doc
// is released.
Signed sign(const SelfSignedIdentity &id) {
    DocPtr doc = parse(kLoginDocument);
    EvpPkeyPtr key = load_private_key_pem(id.private_key_pem);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr sig = sign_xades_bes(root, key.get(), id.certificate_pem);
    EXPECT_EQ(sig, root->last);
    return {serialise(doc.get()), id.certificate_pem};
}

// xmlsec1 --verify trusting only `trusted_pem`; "" when it verifies, else its output.
QString xmlsec_verify(const QByteArray &xml, const QByteArray &trusted_pem) {
    QTemporaryDir dir;
    QFile doc(dir.filePath(QStringLiteral("signed.xml"))), cert(dir.filePath(QStringLiteral("trusted.pem")));
    doc.open(QIODevice::WriteOnly);
    doc.write(xml);
    // Both files are closed before xmlsec1 starts, since QFile may still hold written bytes in its
    // buffer.
    doc.close();
    cert.open(QIODevice::WriteOnly);
    cert.write(trusted_pem);
    cert.close();
    // The key comes only from the X509Data of the signature, and its certificate
    // must be the trusted one; SignedProperties is referenced by its Id attribute.
    const test::ProcessResult r = test::run_program(
        QStringLiteral("xmlsec1"),
        {QStringLiteral("--verify"), QStringLiteral("--enabled-key-data"), QStringLiteral("x509"),
         QStringLiteral("--trusted-pem"), cert.fileName(), QStringLiteral("--id-attr:Id"),
         QStringLiteral("http://uri.etsi.org/01903/v1.3.2#:SignedProperties"), doc.fileName()});
    // Both output streams are joined, so tests can look for the reference counts whichever stream
    // xmlsec1 prints them to.
    return r.exit_code == 0 ? QString() : r.err_text() + r.out_text();
}

// The four identities are generated once and only read by the tests, which therefore do not depend
// on their order.
class KsefXades : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The name mixes XML special characters with Polish letters, and the third argument adds a
        // tax number. Both show up in the issuer name checked at the end of the first test.
        rsa_ = new SelfSignedIdentity(
            generate_self_signed(KeyKind::Rsa2048, QStringLiteral("Firma & <Spółka>"), QStringLiteral("5265877635")));
        p256_ = new SelfSignedIdentity(generate_self_signed(KeyKind::EcP256, QStringLiteral("Pieczęć EC")));
        p384_ = new SelfSignedIdentity(generate_self_signed(KeyKind::EcP384, QStringLiteral("Pieczęć P-384")));
        p521_ = new SelfSignedIdentity(generate_self_signed(KeyKind::EcP521, QStringLiteral("Pieczęć P-521")));
    }
    static void TearDownTestSuite() {
        delete rsa_;
        delete p256_;
        delete p384_;
        delete p521_;
    }
    static SelfSignedIdentity *rsa_, *p256_, *p384_, *p521_;
};
SelfSignedIdentity *KsefXades::rsa_ = nullptr;
SelfSignedIdentity *KsefXades::p256_ = nullptr;
SelfSignedIdentity *KsefXades::p384_ = nullptr;
SelfSignedIdentity *KsefXades::p521_ = nullptr;

TEST_F(KsefXades, SignaturesOfEachKeyTypeVerifyAndHaveTheDeclaredShape) {
    struct Case { const SelfSignedIdentity *id; const char *method; int sig_bytes; };
    // An RSA signature has the length of the modulus, 256 bytes. An ECDSA value is r followed by
    // s, each as wide as the curve order: 2*32, 2*48 and 2*66, since 521 bits need 66 bytes. The
    // algorithm stays ECDSA with SHA-256 on the larger curves too.
    for (const Case &c : {Case{rsa_, kRsaSha256Alg, 256}, Case{p256_, kEcdsaSha256Alg, 64},
                          Case{p384_, kEcdsaSha256Alg, 96}, Case{p521_, kEcdsaSha256Alg, 132}}) {
        SCOPED_TRACE(c.method);
        const Signed s = sign(*c.id);
        EXPECT_EQ(xmlsec_verify(s.xml, s.certificate_pem), QString());

        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/*[last()]/ds:SignedInfo/ds:SignatureMethod/@Algorithm"),
                  QStringList{QString::fromLatin1(c.method)});
        EXPECT_EQ(QByteArray::fromBase64(xpath(s.xml, "//ds:SignatureValue").value(0).toLatin1()).size(), c.sig_bytes);
        // Element order of the signature, appended as the last child of the root.
        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/ds:Signature/ds:*[1][self::ds:SignedInfo]").size(), 1);
        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/ds:Signature/ds:*[2][self::ds:SignatureValue]").size(), 1);
        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/ds:Signature/ds:*[3][self::ds:KeyInfo]").size(), 1);
        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/ds:Signature/ds:*[4][self::ds:Object]").size(), 1);
        // Together with the four position checks this rules out any further child, including one
        // from another namespace.
        EXPECT_EQ(xpath(s.xml, "/a:AuthTokenRequest/ds:Signature/*").size(), 4);
        // The enveloped transform removes the signature from the digested content, so adding it to
        // the root does not change the document digest. The list comparison also fixes the order
        // of the two transforms.
        EXPECT_EQ(xpath(s.xml, "//ds:Reference[1]/ds:Transforms/ds:Transform/@Algorithm"),
                  (QStringList{kEnvelopedAlg, kExcC14nAlg}));

        // Identifiers: "Signature-"/"SignedProperties-" + a v4 UUID, cross-referenced.
        const QRegularExpression uuid4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        const QString sig_id = xpath(s.xml, "//ds:Signature/@Id").value(0);
        const QString props_id = xpath(s.xml, "//xades:SignedProperties/@Id").value(0);
        ASSERT_TRUE(sig_id.startsWith("Signature-"));
        ASSERT_TRUE(props_id.startsWith("SignedProperties-"));
        // "Signature-" is 10 characters and "SignedProperties-" is 17, so mid() leaves just the
        // UUID. The pattern requires the version digit 4 and a variant digit of 8, 9, a or b.
        EXPECT_TRUE(uuid4.match(sig_id.mid(10)).hasMatch()) << sig_id.toStdString();
        EXPECT_TRUE(uuid4.match(props_id.mid(17)).hasMatch()) << props_id.toStdString();
        EXPECT_EQ(xpath(s.xml, "//xades:QualifyingProperties/@Target").value(0), "#" + sig_id);
        EXPECT_EQ(xpath(s.xml, "//ds:Reference[2]/@URI").value(0), "#" + props_id);

        // Certificate: one-line DER, its digest, issuer and decimal serial.
        X509Ptr cert = load_certificate_pem(s.certificate_pem);
        const QByteArray der = certificate_der(cert.get());
        // toBase64 inserts no line breaks, so a certificate wrapped as in PEM would not match.
        EXPECT_EQ(xpath(s.xml, "//ds:X509Certificate").value(0).toLatin1(), der.toBase64());
        // The digest is taken over the DER bytes, and its 32 raw bytes are base64 encoded, not
        // written as hex.
        EXPECT_EQ(xpath(s.xml, "//xades:CertDigest/ds:DigestValue").value(0).toLatin1(), sha256(der).toBase64());
        // A certificate serial can be larger than a 64-bit integer, so the decimal text is made
        // through a BIGNUM. The conversion allocates a new one, which the unique_ptr owns, while
        // the serial inside the certificate is only borrowed.
        std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
            ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr), BN_free);
        char *dec = BN_bn2dec(serial.get());
        EXPECT_EQ(xpath(s.xml, "//ds:X509SerialNumber").value(0), QString::fromLatin1(dec));
        OPENSSL_free(dec);

        const QString time = xpath(s.xml, "//xades:SigningTime").value(0);
        // Whole seconds in UTC with a trailing Z. The tampering test writes its changed time in
        // the same format.
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(time).hasMatch());
    }
    // The backslashes before < and > are escapes of the distinguished name. XML escaping has
    // already been undone by the parser, so & appears plainly here.
    EXPECT_EQ(xpath(sign(*rsa_).xml, "//ds:X509IssuerName").value(0),
              QStringLiteral("C=PL,organizationIdentifier=VATPL-5265877635,CN=Firma & \\<Spółka\\>"));
}

TEST_F(KsefXades, TamperingWithTextOrSigningTimeBreaksVerification) {
    for (const SelfSignedIdentity *id : {rsa_, p256_}) {
        const Signed s = sign(*id);
        // The untouched document must verify first; otherwise the failures below would prove
        // nothing.
        ASSERT_EQ(xmlsec_verify(s.xml, s.certificate_pem), QString());
        // Only the signer's certificate is trusted: another one does not verify it.
        EXPECT_NE(xmlsec_verify(s.xml, (id == rsa_ ? p256_ : rsa_)->certificate_pem), QString());

        QByteArray text = s.xml;
        // Changes one digit of signed text. The XML stays well-formed and the signature stays as
        // it was, so only the digest can disagree.
        text.replace("<Nip>5265877635</Nip>", "<Nip>5265877636</Nip>");
        ASSERT_NE(text, s.xml);
        // The document reference (the first) fails.
        EXPECT_TRUE(xmlsec_verify(text, s.certificate_pem).contains("SignedInfo References (ok/all): 0/1"));

        const QString time = xpath(s.xml, "//xades:SigningTime").value(0);
        // Moves the time back one hour in the same format, for example 12:30:00Z to 11:30:00Z, so
        // the result is still a valid signing time.
        const QString earlier = QDateTime::fromString(time, Qt::ISODate)
                                    .addSecs(-3600)
                                    .toUTC()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        QByteArray timed = s.xml;
        timed.replace(time.toLatin1(), earlier.toLatin1());
        ASSERT_NE(timed, s.xml);
        // The document reference still holds; the signed properties one fails.
        const QString out = xmlsec_verify(timed, s.certificate_pem);
        // The counts show where checking stopped: 0/1 above means the first reference failed and
        // the second was not tried, while 1/2 means the first passed and the second failed.
        EXPECT_TRUE(out.contains("SignedInfo References (ok/all): 1/2")) << out.toStdString();
    }
}

// Signs the same document twice with the same key, so any difference comes from the signing
// itself.
TEST_F(KsefXades, EachSignatureHasItsOwnIdentifiers) {
    const Signed a = sign(*p256_), b = sign(*p256_);
    EXPECT_NE(xpath(a.xml, "//ds:Signature/@Id"), xpath(b.xml, "//ds:Signature/@Id"));
    EXPECT_NE(xpath(a.xml, "//xades:SignedProperties/@Id"), xpath(b.xml, "//xades:SignedProperties/@Id"));
    // The document digest is the same: only the signature part differs.
    EXPECT_EQ(xpath(a.xml, "//ds:Reference[1]/ds:DigestValue"), xpath(b.xml, "//ds:Reference[1]/ds:DigestValue"));
}

TEST_F(KsefXades, RawEcdsaValueKeepsLeadingZeroBytes) {
    // r and s are fixed-width: a small integer is padded on the left, not shortened.
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    BIGNUM *r = nullptr, *s = nullptr;
    // BN_hex2bn allocates the number because the pointer is null. ECDSA_SIG_set0 then takes
    // ownership of both, so they are freed with sig and not here.
    BN_hex2bn(&r, "01");
    // FFEE has its top bit set, so DER stores it as 00 FF EE to keep it positive, while r is the
    // single byte 01. The conversion must therefore drop a byte that DER added as well as pad to
    // the full width.
    BN_hex2bn(&s, "00FFEE");
    ECDSA_SIG_set0(sig.get(), r, s);
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    const int len = i2d_ECDSA_SIG(sig.get(), &der);
    const QByteArray der_bytes(reinterpret_cast<char *>(der), len);
    OPENSSL_free(der);
    const QByteArray raw = ecdsa_der_to_raw(der_bytes, 32);
    ASSERT_EQ(raw.size(), 64);
    EXPECT_EQ(raw.left(32), QByteArray(31, '\0') + QByteArray("\x01", 1));
    EXPECT_EQ(raw.mid(32), QByteArray(30, '\0') + QByteArray("\xff\xee", 2));
    // The way back takes no width, so it has to split the value in half and strip the padding to
    // arrive at the same DER bytes.
    EXPECT_EQ(ecdsa_raw_to_der(raw), der_bytes);

    // A real signature whose r or s starts with a zero byte (about one in 128)
    // is still 64 bytes and still verifies.
    bool found = false;
    // ECDSA signatures differ from run to run, so signing again is enough to reach the rare case.
    // At about one in 128, the chance of missing it 3000 times is around e^-23, so the final check
    // practically never fails by bad luck.
    for (int i = 0; i < 3000 && !found; ++i) {
        const Signed signed_doc = sign(*p256_);
        const QByteArray value = QByteArray::fromBase64(xpath(signed_doc.xml, "//ds:SignatureValue").value(0).toLatin1());
        ASSERT_EQ(value.size(), 64);
        // Byte 0 is the first byte of r and byte 32 the first byte of s.
        if (value[0] == '\0' || value[32] == '\0') {
            found = true;
            EXPECT_EQ(xmlsec_verify(signed_doc.xml, signed_doc.certificate_pem), QString());
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(KsefXades, RefusedKeyOrCertificateLeavesTheDocumentUnsigned) {
    EVP_PKEY *ed = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ASSERT_NE(ed, nullptr);
    // The smart pointer takes over the key once it is known to be non-null, and frees it at the
    // end of the test.
    EvpPkeyPtr ed_key(ed);
    DocPtr doc = parse(kLoginDocument);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    try {
        // Signing edits the tree under root in place, so a refusal must leave no half-built
        // signature behind. The certificate is a good one, which leaves the key as the only reason
        // to refuse.
        sign_xades_bes(root, ed_key.get(), rsa_->certificate_pem);
        FAIL() << "Ed25519 accepted";
    } catch (const CryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported key type"));
    }
    EvpPkeyPtr rsa_key = load_private_key_pem(rsa_->private_key_pem);
    // Now the key is good and the certificate is not. The same tree is used again, so the
    // comparison below covers both refusals.
    EXPECT_THROW(sign_xades_bes(root, rsa_key.get(), "not a certificate"), CryptoError);
    // Compares with a newly parsed copy put through the same serialiser, so formatting cannot
    // cause a difference.
    EXPECT_EQ(serialise(doc.get()), serialise(parse(kLoginDocument).get()));
}

}  // namespace
