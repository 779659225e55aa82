/*
 * Reads the company's configuration and checks the taxpayer data that goes into a JPK file. Data
 * that must be present is refused with a JpkError telling the user what to fill in, whereas an
 * unusable e-mail or telephone number is replaced and never stops the file. All checks work on a
 * configuration passed in, so the row is loaded once and handed on.
 */
#include "logic/jpk_company.h"

#include "logic/jpk_error.h"
#include "logic/tax_offices.h"
#include "logic/text_utils.h"

#include <QRegularExpression>

namespace tarvalo {

namespace {
bool valid_nip(const QString &nip) {
    // Ten digits, the first not zero and the second and third not both zero: a number starting
    // "101" passes, one starting "100" does not.
    static const QRegularExpression re(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
    return re.match(nip).hasMatch();
}
}  // namespace

CompanyConfig jpk_company(Session &s) {
    auto c = s.first<CompanyConfig>();
    if (!c) throw JpkError(QStringLiteral("Brak konfiguracji firmy (CompanyConfig)"));
    return *c;
}

QString jpk_tax_office_code(const CompanyConfig &c) {
    const QString code = c.tax_office_code.trimmed();
    if (code.isEmpty()) {
        throw JpkError(QStringLiteral("Brak kodu urzędu skarbowego w konfiguracji firmy. "
                                      "Wybierz urząd skarbowy w ustawieniach, aby wygenerować plik JPK."));
    }
    // The lookup and the returned value both use the trimmed code, so blanks around a stored code
    // do no harm.
    if (!find_tax_office(code)) {
        throw JpkError(QStringLiteral("Kod urzędu skarbowego „%1” nie należy do urzędowej listy urzędów skarbowych. "
                                      "Wybierz urząd skarbowy z listy w ustawieniach firmy.")
                           .arg(code));
    }
    return code;
}

QString jpk_company_nip(const CompanyConfig &c) {
    const QString nip = clean_nip(c.nip).trimmed();
    if (nip.isEmpty()) throw JpkError(QStringLiteral("Brak NIP firmy w konfiguracji. Uzupełnij NIP, aby wygenerować plik JPK."));
    if (!valid_nip(nip)) throw JpkError(QStringLiteral("NIP firmy „%1” jest nieprawidłowy. Popraw go w konfiguracji firmy.").arg(nip));
    return nip;
}

// Gaps are collected before throwing, so that one message names them all. The form of the NIP is
// tested last, once nothing is missing.
void check_jpk_taxpayer(const CompanyConfig &c) {
    QStringList missing;
    if (clean_nip(c.nip).trimmed().isEmpty()) missing << QStringLiteral("NIP");
    if (c.is_natural_person) {
        if (sanitize_text(c.first_name).isEmpty()) missing << QStringLiteral("imię");
        if (sanitize_text(c.last_name).isEmpty()) missing << QStringLiteral("nazwisko");
        if (!c.date_of_birth.isValid()) missing << QStringLiteral("data urodzenia");
    } else if (sanitize_text(c.company_name).isEmpty()) {
        missing << QStringLiteral("pełna nazwa");
    }
    if (!missing.isEmpty()) {
        throw JpkError(QStringLiteral("Brak danych podatnika wymaganych w pliku JPK: %1. Uzupełnij je w konfiguracji firmy.")
                           .arg(missing.join(QStringLiteral(", "))));
    }
    jpk_company_nip(c);
}

QString jpk_email(const CompanyConfig &c) {
    const QString e = sanitize_text(c.email);
    static const QRegularExpression re(QStringLiteral("^.+@.+$"));
    // The shortest address accepted has three characters, such as "a@b"; anything that fails a
    // test gives the placeholder.
    return e.size() >= 3 && e.size() <= 255 && re.match(e).hasMatch() ? e : kJpkPlaceholderEmail;
}

QString jpk_phone(const CompanyConfig &c) {
    QString p = sanitize_text(c.phone_number);
    // Blanks go before the length is measured: 17 characters with 4 blanks count as 13 and are
    // kept.
    p.remove(QLatin1Char(' '));
    return p.size() <= 16 ? p : QString();
}

}  // namespace tarvalo
