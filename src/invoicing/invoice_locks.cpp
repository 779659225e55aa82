/*
 * Reads a stored invoice's KSeF number and its newest correction into an EditLock, then words that
 * state in Polish for the editor's button, tooltip and banner.
 */
#include "invoicing/invoice_locks.h"

namespace tarvalo {

QStringList EditLock::reasons() const {
    QStringList out;
    if (ksef) out << QStringLiteral("Dokument został zatwierdzony w KSeF.");
    if (!correction_number.isNull()) out << QStringLiteral("Istnieje faktura korygująca nr %1.").arg(correction_number);
    return out;
}

// KSeF takes precedence when both reasons hold. Call this only when locked() is true, since the
// other branch always names a correction.
QString EditLock::button_text() const {
    return ksef ? QStringLiteral("Zablokowane (KSeF)") : QStringLiteral("Zablokowane (Korekta)");
}

QString EditLock::tooltip() const {
    QStringList out;
    if (ksef) out << QStringLiteral("Dokument wysłany do KSeF nie podlega edycji.");
    if (!correction_number.isNull())
        out << QStringLiteral("Nie można edytować: Istnieje faktura korygująca nr %1").arg(correction_number);
    return out.join(QLatin1Char('\n'));
}

QString EditLock::banner() const {
    return QStringLiteral("BLOKADA EDYCJI:\n") + reasons().join(QLatin1Char('\n')) +
           QStringLiteral("\n\nAby zmienić dane, musisz wystawić fakturę korygującą.");
}

std::optional<Invoice> latest_correction(Session &session, qint64 invoice_id) {
    return session.first<Invoice>(QStringLiteral("parent_id = ?"), {invoice_id}, QStringLiteral("id DESC"));
}

EditLock edit_lock_of(Session &session, const Invoice &invoice) {
    EditLock lock;
    lock.ksef = !invoice.ksef_number.isEmpty();
    // locked() tests correction_number with isNull(), so a correction that has no number yet is
    // given a non-null string here. Passing the null on would leave the corrected invoice open for
    // editing.
    if (auto c = latest_correction(session, invoice.id)) lock.correction_number = c->number.isNull() ? QString(QLatin1String("")) : c->number;
    return lock;
}

}  // namespace tarvalo
