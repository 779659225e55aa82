// KSeF verification links: formats, hosts, the hashed bytes, which invoices
// get which code, and the code II signature checked by an independent library.
#include "ksef/self_signed.h"
#include "logic/fernet.h"
#include "logic/security.h"
#include "presentation/invoice_codes.h"
#include "presentation/verification_links.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::presentation;

namespace {

QByteArray sample_document() {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/ksef/fa3-example.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Without arguments this is a sale not yet sent. Its issue date, 7 March 2025, differs on purpose
// from the 31 October 2025 that the sample document yields, so a link reveals which of the two
// dates it was built from.
Invoice sale(const QString &ksef_number = {}, const QString &environment = QStringLiteral("test")) {
    Invoice inv;
    inv.number = QStringLiteral("FV/1/2025");
    inv.category = InvoiceCategory::SALES;
    inv.ksef_number = ksef_number;
    inv.environment = environment;
    inv.date_issue = QDateTime(QDate(2025, 3, 7), QTime(9, 0));
    return inv;
}

CompanyConfig company(const QString &environment = QStringLiteral("test")) {
    CompanyConfig c = test::sample_company();
    c.ksef_environment = environment;
    return c;
}

TEST(VerificationLinks, Formats) {
    const struct {
        const char *in, *out;
    } serials[] = {{"1F20A5D352AE590", "01F20A5D352AE590"},   // KSeF's 16 digits, leading zero kept
                   {"01F20A5D352AE590", "01F20A5D352AE590"},
                   {"abc", "0000000000000ABC"},
                   {"00ab", "00000000000000AB"},
                   {"123456789ABCDEF01", "0123456789ABCDEF01"}};  // longer serials stay whole, even digits
    // The text is put in upper case and padded with zeros on the left: 15 digits gain one zero,
    // "abc" gains thirteen. Beyond 16 digits nothing is cut, and an odd length gains one zero, so
    // 17 digits become 18.
    for (const auto &s : serials) EXPECT_EQ(ksef_serial_text(QString::fromLatin1(s.in)), QString::fromLatin1(s.out)) << s.in;

    // Dashes and spaces are dropped from the NIP, the date is written day first, and the hash goes
    // in as given.
    EXPECT_EQ(invoice_link(verification_host(false), QStringLiteral("526-587-76 35"), QDate(2025, 3, 7), QStringLiteral("H")),
              QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/5265877635/07-03-2025/H"));
    // The official example's hash in base64url: "+" and "/" replaced, no padding.
    EXPECT_EQ(document_hash(sample_document()), QStringLiteral("OmE5U9cjvIU6pc3yL3bxV0D96hteDTCwMdB0gaJ5KhM"));
    QFile t(QStringLiteral(TARVALO_TEST_DATA "/ksef/fa3-template.xml"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // The "-" after "TCA" stands where ordinary base64 has "+", so this second vector covers the
    // replacement, which the first one does not exercise.
    EXPECT_EQ(document_hash(t.readAll()), QStringLiteral("kFc1X98hQ0FaP0pmOaBmTCA-tfp1BdqEOYAIAjFrh2s"));
}

TEST(VerificationLinks, HostFollowsTheKsefNumbersEnvironmentOrTheCompanys) {
    // With a KSeF number the invoice's own environment decides, and an empty one means test even
    // for a production company. Without a number the company's environment decides, and the
    // invoice's column is ignored: "test" with a "prod" company gives production, "prod" with an
    // empty company setting gives test.
    const struct {
        const char *ksef, *invoice_env, *company_env;
        bool production;
    } cases[] = {
        {"5265877635-20250826-0100001AF629-AF", "prod", "test", true},
        {"5265877635-20250826-0100001AF629-AF", "test", "prod", false},
        {"5265877635-20250826-0100001AF629-AF", "", "prod", false},
        {"", "test", "prod", true},  // not sent yet: the column still says "test"
        {"", "test", "test", false},
        {"", "prod", "", false},
    };
    for (const auto &c : cases) {
        const Invoice inv = sale(QString::fromLatin1(c.ksef), QString::fromLatin1(c.invoice_env));
        EXPECT_EQ(uses_production(inv, company(QString::fromLatin1(c.company_env))), c.production)
            << c.ksef << " " << c.invoice_env << " " << c.company_env;
    }
}

TEST(VerificationCodes, CodeOneHashesTheStoredDocumentAndTakesItsSellerAndDate) {
    // The document is handed over as text and hashed as UTF-8 again. The expected link holds the
    // same hash as the raw file in the Formats test, so the conversion must not change a byte.
    const QString doc = QString::fromUtf8(sample_document());
    Invoice inv = sale(QStringLiteral("5265877635-20251031-0100001AF629-AF"));
    VerificationCodes c = verification_codes(inv, company(), doc);
    // The documented vector: seller NIP and P_1 of the document, not the invoice row's date.
    EXPECT_EQ(c.link_one, QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/5265877635/31-10-2025/"
                                         "OmE5U9cjvIU6pc3yL3bxV0D96hteDTCwMdB0gaJ5KhM"));
    // A sent invoice shows its KSeF number under the code and gets no code II.
    EXPECT_EQ(c.caption, inv.ksef_number);
    EXPECT_TRUE(c.link_two.isEmpty());

    // A purchase: the seller is the other party, whatever the company's NIP.
    inv.category = InvoiceCategory::PURCHASE;
    CompanyConfig other = company();
    other.nip = QStringLiteral("7740001454");
    // Only the company's NIP has changed, so an equal link proves that the NIP in it comes from
    // the document.
    EXPECT_EQ(verification_codes(inv, other, doc).link_one, c.link_one);
    // ...and without a received document it has nothing to verify.
    inv.upo_url = QStringLiteral("https://example.invalid/web/verify/x");
    // The address has the form that a sale may fall back to, yet a purchase does not use it.
    EXPECT_TRUE(verification_codes(inv, other, QString()).link_one.isEmpty());

    // A sale without document falls back to a stored verification address.
    Invoice unsent = sale();
    unsent.upo_url = QStringLiteral("https://example.invalid/web/verify/abc");
    // The stored address is used as it is, because it contains /web/verify/. The /upo/ address
    // below leads elsewhere and is not offered as a code.
    EXPECT_EQ(verification_codes(unsent, company(), QString()).link_one, unsent.upo_url);
    unsent.upo_url = QStringLiteral("https://example.invalid/upo/abc");
    EXPECT_TRUE(verification_codes(unsent, company(), QString()).link_one.isEmpty());

    // A document without seller NIP or date: the company's NIP and the invoice's issue date.
    const QString bare = QStringLiteral("<Faktura/>");
    // With neither NIP nor date to read, the link takes 5265877635 from the company and 07-03-2025
    // from the invoice row. The hash is still that of the document.
    EXPECT_EQ(verification_codes(sale(), company(), bare).link_one,
              QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/5265877635/07-03-2025/") +
                  document_hash(bare.toUtf8()));
}

// Verifies a code II link with Debian's python cryptography; "" when valid.
QString verify_with_python(const QString &link, const QByteArray &certificate_pem) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("cert.pem")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(certificate_pem);
    // Closing writes out the buffered bytes; the Python process opens the file by name and would
    // otherwise find it incomplete.
    f.close();
    const char *script = R"(
import sys, base64
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, ec, rsa
cert = x509.load_pem_x509_certificate(open(sys.argv[1], 'rb').read())
link = sys.argv[2]
assert link.startswith('https://')
body, sig = link[len('https://'):].rsplit('/', 1)
sig = base64.urlsafe_b64decode(sig + '=' * (-len(sig) % 4))
parts = body.split('/')
assert parts[1] == 'certificate' and parts[2] == 'Nip', parts
assert parts[5] == format(cert.serial_number, 'X').rjust(16, '0'), (parts[5], cert.serial_number)
key = cert.public_key()
if isinstance(key, rsa.RSAPublicKey):
    key.verify(sig, body.encode(), padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=32), hashes.SHA256())
else:
    key.verify(sig, body.encode(), ec.ECDSA(hashes.SHA256()))
print('OK')
)";
    // With -c the arguments after the script become sys.argv[1] and sys.argv[2]: the certificate
    // file and the link.
    const test::ProcessResult r = test::run_program(
        test::system_python(), {QStringLiteral("-c"), QString::fromLatin1(script), f.fileName(), link});
    // Both the exit code and the printed OK must be right. Otherwise the program's own output is
    // returned, so the failing comparison in the test prints the Python traceback.
    return r.exit_code == 0 && r.out_text().trimmed() == QLatin1String("OK") ? QString() : r.err_text() + r.out_text();
}

class CodeTwo : public ::testing::Test {
protected:
    // The encrypt calls in the test body need a key in SecurityManager. ASSERT skips the body when
    // none could be set, where dereferencing their results would be undefined.
    void SetUp() override { ASSERT_TRUE(SecurityManager::use_key(fernet::generate_key())); }
    // The key is held by SecurityManager and not by the fixture, so it has to be removed here or
    // later tests would run with it.
    void TearDown() override { SecurityManager::forget_key(); }
};

TEST_F(CodeTwo, SignedWithTheOfflineCertificateOnlyAndVerifiable) {
    const QString doc = QString::fromUtf8(sample_document());
    // Both kinds of key are run, since RSA and EC keys are signed and verified by different
    // algorithms.
    for (ksef::KeyKind kind : {ksef::KeyKind::Rsa2048, ksef::KeyKind::EcP256}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // This private key is itself protected by a password, so signing has to undo two layers:
        // the stored encryption and then the PEM password. The authentication key below has no
        // password.
        const auto signing = ksef::generate_self_signed(kind, QStringLiteral("Offline"), QStringLiteral("5265877635"),
                                                        30, QByteArray("tajne"));
        const auto auth = ksef::generate_self_signed(kind, QStringLiteral("Auth"), QStringLiteral("5265877635"));
        CompanyConfig c = company(QStringLiteral("prod"));
        c.ksef_cert_content = auth.certificate_pem;
        c.ksef_private_key_content = *SecurityManager::encrypt_binary(auth.private_key_pem);

        // Only an authentication certificate: no code II, no fall-back to it.
        VerificationCodes codes = verification_codes(sale(), c, doc);
        EXPECT_FALSE(codes.link_one.isEmpty());
        // An invoice without a KSeF number is captioned OFFLINE.
        EXPECT_EQ(codes.caption, QStringLiteral("OFFLINE"));
        EXPECT_TRUE(codes.link_two.isEmpty());

        // The offline certificate of the company's environment signs it (key encrypted, with password).
        c.ksef_signing_cert_content = signing.certificate_pem;
        c.ksef_signing_private_key_content = *SecurityManager::encrypt_binary(signing.private_key_pem);
        c.ksef_signing_private_key_pass = *SecurityManager::encrypt(QStringLiteral("tajne"));
        codes = verification_codes(sale(), c, doc);
        // The host is the production one although sale() says "test": the invoice has no KSeF
        // number, so the company's environment decides.
        ASSERT_TRUE(codes.link_two.startsWith(QStringLiteral("https://qr.ksef.mf.gov.pl/certificate/Nip/5265877635/5265877635/")))
            << codes.link_two.toStdString();
        // The slash after the hash shows that another part follows it, the signature.
        EXPECT_TRUE(codes.link_two.contains(QLatin1Char('/') + codes.hash + QLatin1Char('/')));
        EXPECT_TRUE(codes.link_one.startsWith(QStringLiteral("https://qr.ksef.mf.gov.pl/invoice/")));
        // Checked against the offline certificate, so a link signed with the authentication key
        // would fail here.
        EXPECT_EQ(verify_with_python(codes.link_two, signing.certificate_pem), QString());

        // A sent invoice, a purchase, a wrong password or the test environment's empty slot: no code II.
        EXPECT_TRUE(verification_codes(sale(QStringLiteral("5265877635-20251031-0100001AF629-AF"), "prod"), c, doc)
                        .link_two.isEmpty());
        Invoice purchase = sale();
        purchase.category = InvoiceCategory::PURCHASE;
        EXPECT_TRUE(verification_codes(purchase, c, doc).link_two.isEmpty());
        // The signing fields filled above belong to production. With the company switched to test
        // they are not used, and the environment is set back afterwards because the copies below
        // start from c.
        c.ksef_environment = QStringLiteral("test");
        EXPECT_TRUE(verification_codes(sale(), c, doc).link_two.isEmpty());
        c.ksef_environment = QStringLiteral("prod");
        CompanyConfig wrong = c;
        wrong.ksef_signing_private_key_pass = *SecurityManager::encrypt(QStringLiteral("inne"));
        codes = verification_codes(sale(), wrong, doc);
        EXPECT_TRUE(codes.link_two.isEmpty());
        EXPECT_FALSE(codes.link_one.isEmpty());
        // The authentication certificate loaded into the offline slot is refused too.
        CompanyConfig same = c;
        // Certificate and key now equal those in the authentication slot, which is what the
        // refusal goes by.
        same.ksef_signing_cert_content = auth.certificate_pem;
        same.ksef_signing_private_key_content = auth.private_key_pem;  // plain PEM is accepted as stored
        same.ksef_signing_private_key_pass.clear();
        EXPECT_TRUE(verification_codes(sale(), same, doc).link_two.isEmpty());
        // Once the authentication slot is empty there is nothing to match, and the very same
        // certificate signs a valid link. This also shows that the refusal above was not caused by
        // the unencrypted key or the empty password.
        same.ksef_cert_content.clear();
        EXPECT_EQ(verify_with_python(verification_codes(sale(), same, doc).link_two, auth.certificate_pem), QString());
    }
}

}  // namespace
