/*
 * Decides which verification links an invoice gets and builds them. verification_codes picks the
 * host, takes the seller's NIP and issue date, hashes the document and makes code I; code II
 * follows only for an offline sale for which offline_signer finds a certificate and key. The
 * result is filled step by step, so an early return leaves the later fields empty, and an empty
 * link means that code is absent.
 */
#include "presentation/invoice_codes.h"
#include "logic/clock.h"

#include "ksef/crypto_util.h"
#include "logic/security.h"
#include "presentation/stored_xml.h"
#include "presentation/verification_links.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInvoiceCodes, "presentation.codes")

namespace tarvalo::presentation {

using ksef::CryptoError;

// Once an invoice has a KSeF number its own environment counts, so switching the company from test
// to "prod" does not move the links of invoices numbered in test.
bool uses_production(const Invoice &invoice, const CompanyConfig &company) {
    if (!invoice.ksef_number.trimmed().isEmpty()) return invoice.environment == QLatin1String("prod");
    return company.ksef_environment == QLatin1String("prod");
}

std::optional<OfflineSigner> offline_signer(const CompanyConfig &company, bool production) {
    const QByteArray &cert = production ? company.ksef_signing_cert_content : company.ksef_signing_cert_content_test;
    const QByteArray &key =
        production ? company.ksef_signing_private_key_content : company.ksef_signing_private_key_content_test;
    const QString &pass = production ? company.ksef_signing_private_key_pass : company.ksef_signing_private_key_pass_test;
    const QByteArray &auth_cert = production ? company.ksef_cert_content : company.ksef_cert_content_test;
    if (cert.isEmpty() || key.isEmpty()) return std::nullopt;
    ksef::X509Ptr x509 = ksef::load_certificate_pem(cert);
    if (!auth_cert.isEmpty()) {
        // The authentication certificate may not sign offline invoices.
        ksef::X509Ptr auth = ksef::load_certificate_pem(auth_cert);
        // X509_cmp gives 0 for equal certificates, so an authentication certificate stored in the
        // signing slot is refused. verification_codes catches the throw and reports it in
        // skipped_two.
        if (X509_cmp(x509.get(), auth.get()) == 0)
            throw CryptoError(QStringLiteral("certyfikat uwierzytelniający nie może podpisać kodu II"));
    }
    OfflineSigner s;
    s.serial = certificate_serial(x509.get());
    // A key loaded as plain PEM is used as stored; anything else is an encrypted token.
    s.key_pem = key.trimmed().startsWith("-----BEGIN") ? key : SecurityManager::decrypt_binary(key).value_or(key);
    s.password = SecurityManager::decrypt(pass).value_or(QString()).toUtf8();
    return s;
}

namespace {
// The document's P_1 comes first because the link should name the date written in the very
// document that is hashed; the invoice's date and then today only stand in for it.
QDate issue_date(const Invoice &invoice, const QString &document) {
    const QDate from_document = QDate::fromString(element_at_path(document, QStringLiteral("Fa/P_1")), Qt::ISODate);
    if (from_document.isValid()) return from_document;
    if (invoice.date_issue.isValid()) return invoice.date_issue.date();
    return tarvalo::clock::today();
}

QString seller_nip(const Invoice &invoice, const CompanyConfig &company, const QString &document) {
    const QString from_document = element_at_path(document, QStringLiteral("Podmiot1/DaneIdentyfikacyjne/NIP"));
    if (!from_document.trimmed().isEmpty()) return nip_digits(from_document);
    // On a purchase the company is the buyer, so its NIP must not stand in for the seller's. The
    // empty result makes verification_codes stop without a link.
    if (invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::PURCHASE) return {};
    return nip_digits(company.nip);
}
}  // namespace

VerificationCodes verification_codes(const Invoice &invoice, const CompanyConfig &company, const QString &document) {
    VerificationCodes codes;
    const bool offline = invoice.ksef_number.trimmed().isEmpty();
    codes.caption = offline ? QStringLiteral("OFFLINE") : invoice.ksef_number;
    const bool production = uses_production(invoice, company);
    const QString host = verification_host(production);
    const bool sale = invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
    // With no document there is nothing to hash; a sale can still reuse a stored upo_url, provided
    // it is a verification link.
    if (document.isEmpty()) {
        // A purchase without a received document has nothing to verify.
        if (sale && invoice.upo_url.contains(QLatin1String("/web/verify/"))) codes.link_one = invoice.upo_url;
        return codes;
    }
    const QString nip = seller_nip(invoice, company, document);
    if (nip.isEmpty()) return codes;
    // The hash covers the UTF-8 bytes of the text as passed in, so reformatting the document, even
    // its whitespace, changes the link.
    codes.hash = document_hash(document.toUtf8());
    codes.link_one = invoice_link(host, nip, issue_date(invoice, document), codes.hash);
    if (!offline || !sale) return codes;
    try {
        const std::optional<OfflineSigner> signer = offline_signer(company, production);
        if (!signer) return codes;
        ksef::EvpPkeyPtr key = ksef::load_private_key_pem(signer->key_pem, signer->password);
        codes.link_two = certificate_link(host, nip, signer->serial, codes.hash, key.get());
    } catch (const CryptoError &e) {
        codes.skipped_two = e.message();
        qCWarning(lcInvoiceCodes).noquote() << "Cert QR Skip:" << e.message();
    }
    return codes;
}

}  // namespace tarvalo::presentation
