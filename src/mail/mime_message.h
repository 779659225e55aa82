#pragma once
// An e-mail as the bytes an SMTP server takes: headers with non-ASCII text as
// RFC 2047 encoded-words, a UTF-8 text part and base64 attachments (RFC 2045/2046).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace tarvalo::mail {

struct Attachment {
    QString file_name;
    QByteArray content_type;  // e.g. "application/pdf"
    QByteArray bytes;
};

struct Message {
    QString from_address;
    QString from_name;
    QString to_address;
    QString to_name;
    QString subject;
    QString text;
    std::vector<Attachment> attachments;
};

// "=?UTF-8?B?…?=" words (each under the 75-character limit) for text that is
// not plain printable ASCII; the text itself otherwise.
QByteArray encoded_words(const QString &text);

// The whole message, lines ended by CRLF. `date` goes into the Date header;
// `boundary` separates the parts and must not occur in them (base64 and the
// quoted text never hold "=_").
QByteArray mime_bytes(const Message &m, const QDateTime &date, const QByteArray &boundary);

}  // namespace tarvalo::mail
