#pragma once
// Sending one message through the company's SMTP server with libcurl.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace tarvalo::mail {

enum class Security { None, StartTls, Ssl };

struct SmtpSettings {
    QString host;
    int port = 587;
    Security security = Security::StartTls;
    QString user;
    QString password;  // plain, in memory only
};

// A send that did not happen; the text is Polish and names the cause.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString &m) : std::runtime_error(m.toStdString()), text_(m) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// Hands `message` (mime_bytes) to the server for `recipient`; throws MailError.
void send_smtp(const SmtpSettings &settings, const QString &sender, const QString &recipient,
               const QByteArray &message);

}  // namespace tarvalo::mail
