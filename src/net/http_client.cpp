/*
 * Runs one HTTP exchange to its end and sorts the outcome into an HTTP answer or a transport
 * failure. send starts the request, then waits in a local event loop that ends when the reply
 * finishes. The total timer, the cancel switch and the size limit all stop it by aborting the
 * reply, each leaving a flag that is read after the loop. An HTTP error status such as 404 is no
 * transport failure, so callers must check status too.
 */
#include "net/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace tarvalo::net {

// Returns the first match if a header repeats, and an empty array if there is none.
QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

// The flag is set before the signal, so a request that connects too late for the signal still sees
// the flag. It is never reset: each later request given the same object is aborted at once.
void RequestCancel::cancel() {
    cancelled_ = true;
    emit cancelled();
}

QUrl join_url(const QString &base, const QString &path) {
    QString b = base;
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    QString p = path;
    if (!p.isEmpty() && !p.startsWith(QLatin1Char('/'))) p.prepend(QLatin1Char('/'));
    return QUrl(b + p);
}

HttpResponse send(const HttpRequest &request) {
    HttpResponse out;
    QNetworkAccessManager manager;
    // Redirects are followed, but not from https down to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest req(request.url);
    for (const auto &h : request.headers) req.setRawHeader(h.first, h.second);
    if (request.idle_timeout_ms > 0) req.setTransferTimeout(request.idle_timeout_ms);

    // Declared after the manager so that it is destroyed first; the manager owns its replies and
    // would otherwise delete this one before the pointer does.
    std::unique_ptr<QNetworkReply> reply;
    const QByteArray method = request.method.toUpper();
    if (method == "GET") reply.reset(manager.get(req));
    else if (method == "POST") reply.reset(manager.post(req, request.body));
    else if (method == "PUT") reply.reset(manager.put(req, request.body));
    else if (method == "DELETE" && request.body.isEmpty()) reply.reset(manager.deleteResource(req));
    else reply.reset(manager.sendCustomRequest(req, method, request.body));

    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    bool total_expired = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (request.total_timeout_ms > 0) {
        QObject::connect(&total, &QTimer::timeout, &loop, [&] {
            total_expired = true;
            reply->abort();
        });
        total.start(request.total_timeout_ms);
    }
    bool cancelled = false;
    if (request.cancel) {
        // Queued to this thread's loop when flipped from another one; checked
        // once more after connecting, in case it was flipped before.
        QObject::connect(request.cancel.get(), &RequestCancel::cancelled, &loop, [&] {
            cancelled = true;
            reply->abort();
        });
        if (request.cancel->is_cancelled()) {
            cancelled = true;
            reply->abort();
        }
    }
    bool too_large = false;
    if (request.max_body_bytes > 0) {
        // Announced or received: either way past the bound the transfer stops.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 announced) {
            // An unknown length is announced as -1 and passes, leaving the received count to
            // decide. The flag keeps later progress signals from aborting again.
            if (too_large || (received <= request.max_body_bytes && announced <= request.max_body_bytes)) return;
            too_large = true;
            reply->abort();
        });
    }
    // An abort above may already have finished the reply; its quit came before the loop ran, so
    // entering it now could wait forever. User input is held back meanwhile, so on the GUI thread
    // a click cannot start something else in the middle of the call.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    total.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = status.isValid() ? status.toInt() : 0;
    out.body = too_large ? QByteArray() : reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs()) out.headers.append(pair);
    const auto err = reply->error();
    // A connection that breaks inside the answer leaves a status but a cut body:
    // network and proxy errors (and a garbled answer) are transport failures
    // whatever came first. HTTP error statuses map to other codes (400 to
    // ProtocolInvalidOperationError, 404 to ContentNotFoundError, ...).
    const bool broken = (err > QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied) ||
                        err == QNetworkReply::ProtocolFailure;
    // Cancelling and the size limit are tested before the timeout, because abort gives
    // OperationCanceledError in each case and they would otherwise be reported as timeouts.
    if (cancelled) {
        out.transport_error = true;
        out.cancelled = true;
        out.error_text = QStringLiteral("Przerwano na życzenie użytkownika");
        out.status = 0;
        return out;
    }
    if (too_large) {
        out.transport_error = true;
        out.too_large = true;
        out.error_text = QStringLiteral("Odpowiedź serwera jest za duża (ponad %1 bajtów); przerwano odbiór")
                             .arg(request.max_body_bytes);
        out.status = 0;
        return out;
    }
    if (out.status == 0 || total_expired || broken) {
        out.transport_error = true;
        // An expired idle limit shows up only as OperationCanceledError, since Qt itself aborts
        // the transfer then.
        out.timed_out = total_expired || err == QNetworkReply::OperationCanceledError ||
                        err == QNetworkReply::TimeoutError;
        out.error_text = out.timed_out ? QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera")
                                       : reply->errorString();
        out.status = 0;  // no (whole) HTTP answer arrived
    }
    return out;
}

}  // namespace tarvalo::net
