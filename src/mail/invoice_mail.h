#pragma once
// An invoice sent by e-mail: the company's SMTP settings and template, the
// message with the invoice's PDF (and, for an invoice in KSeF, its FA(3)
// document and verification link), and the log of what was sent.
#include "database/models.h"
#include "database/session.h"
#include "mail/mime_message.h"
#include "mail/smtp_client.h"

#include <optional>

namespace tarvalo::mail {

// Template texts used while the company has none of its own.
QString default_subject();
QString default_text();

// {numer}, {kwota} (gross with currency, Polish form) and {termin} (the due
// date, or "—") of `invoice` put into `text`.
QString filled_template(const QString &text, const Invoice &invoice);

// The SMTP settings with the password decrypted; throws MailError when the
// stored password cannot be read.
SmtpSettings smtp_settings(const CompanyConfig &company);
// Stores `plain` encrypted as the company's SMTP password (empty: none).
void set_smtp_password(CompanyConfig &company, const QString &plain);
Security security_from_text(const QString &text);  // "STARTTLS", "SSL", "NONE"; throws MailError
QString security_text(Security s);

// The message for `invoice_id` to `recipient` (rendering the PDF).
Message invoice_message(Session &s, qint64 invoice_id, const QString &recipient);

// Sends the invoice to `to` (the buyer's e-mail when not given) and logs it;
// nothing is logged when sending fails. Throws MailError.
EmailLog send_invoice(Session &s, qint64 invoice_id, const std::optional<QString> &to = std::nullopt);

// "Wysłano e-mail do … (dd.MM.yyyy HH:mm)".
QString log_text(const EmailLog &entry);
std::vector<EmailLog> sent_log(Session &s, qint64 invoice_id);

}  // namespace tarvalo::mail
