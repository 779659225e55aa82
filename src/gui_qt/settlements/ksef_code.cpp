/*
 * Turns an invoice into a QR image with a caption, or into an error text. The kind of document is
 * tested first, then the document is provided, the link derived and the image drawn. A step that
 * cannot go on returns early with the error set and the image still null.
 */
#include "gui_qt/settlements/ksef_code.h"

#include "presentation/invoice_codes.h"
#include "presentation/invoice_document.h"
#include "presentation/qr_code.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKsefCode, "transfer_ksef_code")

namespace tarvalo::gui {

namespace {
// Larger than on the page: the dialog shows the code alone.
constexpr presentation::QrStyle kDialogQr{8, 2, 14, 5};
}  // namespace

KsefCode ksef_code(Session &session, Invoice latest, const CompanyConfig &company) {
    KsefCode out;
    if (!presentation::gets_verification_codes(latest)) {
        out.error = QStringLiteral("Dla tego typu dokumentu kod KSeF nie jest generowany.");
        return out;
    }
    // Has to run before latest.ksef_xml is read below. `latest` is a copy, so the caller's invoice
    // is not touched.
    const presentation::ProvidedDocument doc = presentation::provide_document(session, latest, company);
    // Only logged: whether a code can be shown is decided by the link below.
    if (!doc.error.isEmpty())
        qCWarning(lcKsefCode).noquote() << QStringLiteral("Hash/Gen calc error: %1").arg(doc.error);
    const presentation::VerificationCodes codes = presentation::verification_codes(latest, company, latest.ksef_xml);
    if (codes.link_one.isEmpty()) {
        out.error = QStringLiteral("Faktura nie ma dokumentu FA(3), więc nie ma kodu weryfikacyjnego.");
        return out;
    }
    try {
        out.image = presentation::qr_image(codes.link_one, kDialogQr);
    } catch (const std::exception &e) {
        out.error = QStringLiteral("Błąd QR KSeF: %1").arg(QString::fromUtf8(e.what()));
        return out;
    }
    out.caption = codes.caption.isEmpty() ? QStringLiteral("Zeskanuj, aby zweryfikować") : codes.caption;
    return out;
}

}  // namespace tarvalo::gui
