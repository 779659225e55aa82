#pragma once
// The taxpayer as the JPK files identify it, with the refusals for data the
// official schemas require and the company has not given.
#include "database/models.h"
#include "database/session.h"

namespace tarvalo {

// The first company row; throws JpkError "Brak konfiguracji firmy (CompanyConfig)".
CompanyConfig jpk_company(Session &s);

// The company's tax office code, refused when empty or not on the official list.
QString jpk_tax_office_code(const CompanyConfig &c);

// The company's NIP without hyphens, refused when missing or not a valid NIP.
QString jpk_company_nip(const CompanyConfig &c);

// Refuses a natural person without NIP, first name, last name or birth date,
// and a company without NIP or name; the message names what is missing.
void check_jpk_taxpayer(const CompanyConfig &c);

// The company's e-mail, or a placeholder the schema accepts when none is set.
QString jpk_email(const CompanyConfig &c);
inline const QString kJpkPlaceholderEmail = QStringLiteral("brak@example.invalid");

// The telephone number without blanks; empty when unset or longer than the schema's 16 characters.
QString jpk_phone(const CompanyConfig &c);

}  // namespace tarvalo
