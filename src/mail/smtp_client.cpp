/*
 * Sends one finished message over SMTP with a blocking libcurl transfer. send_smtp checks the host
 * and recipient, sets up a handle of its own for the call, and lets libcurl pull the message
 * through read_chunk. A result other than success is turned by cause into a Polish explanation and
 * thrown as MailError.
 */
#include "mail/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace tarvalo::mail {
namespace {

// The read position within the message; it holds a reference, so the bytes must outlive the
// transfer.
struct Upload {
    const QByteArray &data;
    qsizetype at = 0;
};

// Called by libcurl until it returns 0, which happens once `at` reaches the end and tells libcurl
// the message is complete.
size_t read_chunk(char *buffer, size_t size, size_t count, void *user) {
    auto *u = static_cast<Upload *>(user);
    const size_t n = std::min<size_t>(size * count, size_t(u->data.size() - u->at));
    std::memcpy(buffer, u->data.constData() + u->at, n);
    u->at += qsizetype(n);
    return n;
}

// The curl code is looked at first, so a refused login gets its own text although the server also
// sent a reply code. Other replies from 400 up, such as 550, are shown by number.
QString cause(CURLcode code, long response) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("nie znaleziono serwera poczty (sprawdź adres serwera SMTP)");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("nie można połączyć się z serwerem poczty (sprawdź adres i port)");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("serwer poczty nie odpowiada");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("serwer poczty odrzucił użytkownika lub hasło");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("serwer poczty nie obsługuje szyfrowania STARTTLS");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("nie udało się nawiązać bezpiecznego połączenia z serwerem poczty");
    default:
        break;
    }
    if (response >= 400)
        return QStringLiteral("serwer poczty odmówił przyjęcia wiadomości (kod %1)").arg(response);
    return QStringLiteral("błąd połączenia z serwerem poczty (%1)").arg(QString::fromUtf8(curl_easy_strerror(code)));
}

}  // namespace

void send_smtp(const SmtpSettings &settings, const QString &sender, const QString &recipient,
               const QByteArray &message) {
    // Global set-up must run before the first handle is made; call_once keeps it to one run even
    // when several threads send.
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (settings.host.trimmed().isEmpty())
        throw MailError(QStringLiteral("Nie ustawiono serwera poczty (SMTP) w ustawieniach firmy."));
    if (recipient.trimmed().isEmpty()) throw MailError(QStringLiteral("Brak adresu e-mail odbiorcy."));

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw MailError(QStringLiteral("Nie udało się wysłać e-maila: brak biblioteki połączeń."));
    CURL *c = curl.get();
    const QByteArray scheme = settings.security == Security::Ssl ? "smtps://" : "smtp://";
    const QByteArray url = scheme + settings.host.trimmed().toUtf8() + ':' + QByteArray::number(settings.port);
    const QByteArray from = '<' + sender.trimmed().toUtf8() + '>';
    const QByteArray to = '<' + recipient.trimmed().toUtf8() + '>';
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    curl_slist *rcpt = curl_slist_append(nullptr, to.constData());
    // libcurl does not copy the recipient list, so it must live until the transfer ends; the guard
    // then frees it, also on a throw.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt_guard(rcpt, curl_slist_free_all);
    Upload upload{message};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_chunk);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Makes libcurl send a message body rather than just talk to the server.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // Keeps libcurl from using signals for its timeouts, which matters in a program with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // 20 seconds to connect, 300 for the whole transfer, connecting included.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    // Encryption is required, not just tried: a server without STARTTLS fails the transfer instead
    // of getting the message in plain form. SSL needs no option here, as the smtps scheme encrypts
    // from the start.
    if (settings.security == Security::StartTls) curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Without a user no login is attempted, and a stored password is ignored.
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return;
    // Stays 0 when the server never replied, so cause then describes the curl error itself.
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    throw MailError(QStringLiteral("Nie udało się wysłać e-maila: %1.").arg(cause(code, response)));
}

}  // namespace tarvalo::mail
