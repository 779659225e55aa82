/*
 * Builds the full text of an e-mail in memory. mime_bytes writes the headers, then the text part,
 * then one part for each attachment, each opened by the boundary, and closes with the final
 * boundary. Both the text and the attachments go out as base64, while names and subjects are
 * encoded only when they are not plain ASCII.
 */
#include "mail/mime_message.h"

#include <QLocale>

namespace tarvalo::mail {
namespace {

// Control characters, tabs and line breaks count as not plain, so they get encoded instead of
// reaching a header raw.
bool plain_ascii(const QString &t) {
    for (QChar c : t) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    }
    return true;
}

// Base64 in lines of 76 characters, as RFC 2045 asks.
QByteArray base64_lines(const QByteArray &data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    // Room for a CRLF per line: 100 bytes give 136 characters, in lines of 76 and 60, so 140 in
    // all.
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

// A mailbox header value: "Name <address>" with the name encoded when needed.
QByteArray mailbox(const QString &name, const QString &address) {
    const QByteArray addr = address.trimmed().toUtf8();
    if (name.trimmed().isEmpty()) return addr;
    const QString n = name.simplified();
    QByteArray shown;
    if (plain_ascii(n)) {
        QString q = n;
        // Backslashes are doubled first; the other way round, those added before quotes would be
        // doubled too.
        q.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        shown = '"' + q.toLatin1() + '"';
    } else {
        shown = encoded_words(n);
    }
    return shown + " <" + addr + ">";
}

QByteArray rfc2822_date(const QDateTime &date) {
    // The sign is taken apart from the digits: -90 minutes gives "-0130", 120 gives "+0200". The C
    // locale keeps day and month names English, as mail headers require.
    const int off = date.offsetFromUtc() / 60;
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           QStringLiteral("%1%2%3")
               .arg(off < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(qAbs(off) / 60, 2, 10, QLatin1Char('0'))
               .arg(qAbs(off) % 60, 2, 10, QLatin1Char('0'))
               .toLatin1();
}

// Attachment names as RFC 2231 parameters, which mail programs read for
// non-ASCII file names; a plain ASCII name stays quoted as it is.
QByteArray file_name_parameter(const QString &name) {
    if (plain_ascii(name) && !name.contains(QLatin1Char('"'))) return "filename=\"" + name.toLatin1() + '"';
    // Each byte outside the unreserved set is percent-encoded: "ą.pdf" gives "%C4%85.pdf".
    return "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

}  // namespace

QByteArray encoded_words(const QString &text) {
    if (plain_ascii(text)) return text.toLatin1();
    // Whole characters per word: at most 45 bytes of UTF-8 give 60 base64
    // characters, within 75 with the "=?UTF-8?B?" frame.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        // The line break and blank fold the header; readers drop white space between neighbouring
        // encoded words, so the text joins up again.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        // Both halves of a surrogate pair are taken together, as neither alone converts to valid
        // UTF-8.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) one += text[++i];
        const QByteArray u = one.toUtf8();
        // With 23 letters "ą" of 2 bytes, the first word takes 22 (44 bytes) and the last starts a
        // new one.
        if (chunk.size() + u.size() > 45) flush();
        chunk += u;
    }
    flush();
    return out;
}

QByteArray mime_bytes(const Message &m, const QDateTime &date, const QByteArray &boundary) {
    QByteArray out;
    out += "From: " + mailbox(m.from_name, m.from_address) + "\r\n";
    out += "To: " + mailbox(m.to_name, m.to_address) + "\r\n";
    out += "Subject: " + encoded_words(m.subject.simplified()) + "\r\n";
    out += "Date: " + rfc2822_date(date) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    QString text = m.text;
    // Reducing CRLF to LF first keeps an existing CRLF from becoming CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    out += base64_lines(text.toUtf8());
    for (const Attachment &a : m.attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + a.content_type + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + file_name_parameter(a.file_name) + "\r\n\r\n";
        out += base64_lines(a.bytes);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

}  // namespace tarvalo::mail
