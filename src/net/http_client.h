#pragma once
// One blocking HTTP helper over Qt Network for every outside service (KSeF, the
// MF white list, VIES, the update file). It runs a local event loop, so it works
// on the GUI thread and in worker threads alike (each call has its own manager).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QObject>
#include <QUrl>
#include <atomic>
#include <memory>

namespace tarvalo::net {

// A register answer (white list, VIES) is a few kilobytes; a few megabytes is
// already far beyond any real one.
constexpr qint64 kMaxRegisterAnswerBytes = 4 * 1024 * 1024;

// A switch another thread flips to stop a request in flight (the user's
// "Anuluj"): the exchange ends at once as a transport failure, `cancelled` set.
class RequestCancel : public QObject {
    Q_OBJECT
public:
    void cancel();  // any thread, any number of times
    bool is_cancelled() const { return cancelled_; }

signals:
    void cancelled();

private:
    std::atomic_bool cancelled_{false};
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Time allowed to connect and between two pieces of the answer.
    int idle_timeout_ms = 30000;
    // Time allowed for the whole exchange; 0 means no limit beyond the idle one.
    int total_timeout_ms = 0;
    // Largest answer body taken; a longer one is cut off as a transport failure
    // (an answer without bound could exhaust memory). Services set their own.
    qint64 max_body_bytes = 16 * 1024 * 1024;
    // When set and flipped, the request is aborted.
    std::shared_ptr<RequestCancel> cancel;
};

struct HttpResponse {
    int status = 0;                 // HTTP status; 0 when no answer arrived
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool transport_error = false;   // no HTTP answer: refused, dropped, timed out, TLS
    bool timed_out = false;
    bool too_large = false;         // the answer passed max_body_bytes
    bool cancelled = false;         // stopped through HttpRequest::cancel
    QString error_text;             // Qt's description of a transport failure

    QByteArray header(const QByteArray &name) const;  // case-insensitive
    bool ok() const { return !transport_error && status >= 200 && status < 300; }
};

HttpResponse send(const HttpRequest &request);

// A base address joined with a path: "https://h/api/v2" + "/auth" -> ".../api/v2/auth".
QUrl join_url(const QString &base, const QString &path);

}  // namespace tarvalo::net
