/*
 * Turns each Qt HTTP request into a SimRequest, lets at most one configured fault act on it, and
 * sends the handler's SimResponse over the raw socket. Faults that drop, stall or fail a request
 * act before the handler runs, so the handler never sees that request; a slow fault only delays an
 * answer already computed. The fault counters live in the server object and change with the
 * requests, so the order of arrival decides which request is hit. The response builders all end in
 * SimResponse::bytes.
 */
#include "sim_http.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QDateTime>
#include <cstdio>

namespace ksef_sim {

// With a repeated header the first one wins. An absent header and one sent empty both come back as
// empty, so callers can't tell them apart by content.
QByteArray SimRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString SimRequest::host_base() const {
    return QStringLiteral("http://") + QString::fromLatin1(header("Host"));
}

SimResponse SimResponse::json(int status, const QJsonDocument &doc) {
    return bytes(status, "application/json; charset=utf-8", doc.toJson(QJsonDocument::Compact));
}

SimResponse SimResponse::problem(int status, const QString &title, const QString &detail, const QString &instance) {
    // The trace id is the current time in milliseconds written in hex, so two problems built
    // within the same millisecond share it.
    QJsonObject o{{"title", title},
                  {"status", status},
                  {"detail", detail},
                  {"instance", instance},
                  {"traceId", QString::number(QDateTime::currentMSecsSinceEpoch(), 16)},
                  {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    SimResponse r = json(status, QJsonDocument(o));
    // json() has already set the plain JSON type, so the problem type must be set after that call.
    r.content_type = "application/problem+json; charset=utf-8";
    return r;
}

SimResponse SimResponse::bytes(int status, const QByteArray &content_type, const QByteArray &body) {
    SimResponse r;
    r.status = status;
    r.content_type = content_type;
    r.body = body;
    return r;
}

SimResponse SimResponse::empty(int status) { return bytes(status, {}, {}); }

namespace {
// A status not listed still gets a non-empty phrase, so a handler may return any code without
// extending the switch.
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    }
    return "Status";
}

// These upper-case names are what a fault's method is compared with, byte for byte: a fault for
// "post" would hit nothing.
QByteArray method_name(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}
}  // namespace

void write_response(QTcpSocket *socket, const SimResponse &r) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    if (!r.content_type.isEmpty())
        out += "Content-Type: " + r.content_type + "\r\n";
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    // One request per connection: no request rides on a kept-alive connection
    // that the server may close at any moment (clients would resend it silently).
    out += "Connection: close\r\n";
    // The length counts bytes, not characters, as the body is already encoded. The empty line
    // after it ends the headers, so this must stay the last one added.
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
    out += r.body;
    socket->write(out);
    // Unlike abort(), this lets the socket send what is still buffered before it closes, so the
    // answer isn't cut off.
    socket->disconnectFromHost();
}

SimHttpServer::SimHttpServer(Handler handler, QList<Fault> faults, bool verbose)
    : handler_(std::move(handler)), faults_(std::move(faults)), verbose_(verbose) {}

// Returning true tells Qt that the request is taken care of, even when nothing was sent. That is
// why each path returns true, the dropped and stalled ones included.
bool SimHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    SimRequest req;
    req.method = method_name(request.method());
    req.path = request.url().path();
    req.query = request.query();
    req.headers = request.headers();
    req.body = request.body();
    req.remote_ip = request.remoteAddress().toString();

    // The match is a substring test on the decoded path, without the query: "/auth" also hits
    // "/v2/auth/challenge". An empty match hits each path.
    auto matches = [&req](const Fault &f) {
        return req.path.contains(f.match) && (f.method.isEmpty() || f.method == req.method);
    };
    // The faults are tried in their order; a request counts with each fault it
    // reaches, and the first one due is played. So faults on one path follow
    // each other: "drop,count=2" then "5xx" drops two requests, then fails one.
    Fault *hit = nullptr;
    for (Fault &f : faults_) {
        // StallStatus faults are passed over before counting, so their seen stays untouched here.
        if (f.kind == FaultKind::StallStatus || !matches(f))
            continue;
        // The count rises whether or not the fault is due. With skip=1 and count=2, n=0 passes,
        // n=1 and n=2 are hit, and n=3 goes on to the next fault. The break keeps later faults
        // from counting a request that was already hit.
        const int n = f.seen++;
        if (n >= f.skip && (f.count == 0 || n < f.skip + f.count)) {
            hit = &f;
            break;
        }
    }
    if (verbose_)
        std::fprintf(stderr, "ksef-sim: %s %s%s\n", req.method.constData(), qPrintable(req.path),
                     hit ? " (fault)" : "");

    if (hit && hit->kind == FaultKind::Drop) {
        // The connection is reset before any answer. HTTP clients may resend
        // the request on a new connection (Qt does so once); each counts.
        socket->abort();
        return true;
    }
    if (hit && hit->kind == FaultKind::Stall)
        return true;  // the connection stays open and nothing is ever answered
    if (hit && hit->kind == FaultKind::ServerError) {
        write_response(socket, SimResponse::problem(hit->status, QStringLiteral("Server Error"),
                                                    QStringLiteral("Symulowany błąd serwera."), req.path));
        return true;
    }
    if (hit && hit->kind == FaultKind::TooManyRequests) {
        QJsonObject status{{"code", 429},
                           {"description", "Too Many Requests"},
                           {"details", QJsonArray{QStringLiteral("Przekroczono limit żądań. Spróbuj ponownie po %1 sekundach.")
                                                       .arg(hit->retry_after)}}};
        SimResponse r = SimResponse::json(429, QJsonDocument(QJsonObject{{"status", status}}));
        r.headers.append({"Retry-After", QByteArray::number(hit->retry_after)});
        write_response(socket, r);
        return true;
    }

    // The handler runs before the delay of a slow fault, so its effects are in place while the
    // client still waits, or even if it gives up.
    const SimResponse response = handler_(req);
    if (hit && hit->kind == FaultKind::Slow) {
        QPointer<QTcpSocket> guarded(socket);
        // The socket is the timer's context, so the call is cancelled if the socket is destroyed
        // first. The response is captured by value because the local one is gone when the timer
        // fires.
        QTimer::singleShot(hit->ms, socket, [guarded, response] {
            if (guarded)
                write_response(guarded, response);
        });
        return true;
    }
    write_response(socket, response);
    return true;
}

}  // namespace ksef_sim
