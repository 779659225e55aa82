#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (ephemeral port) in the test's own
// thread, answering each request with a scripted reply. The blocking HTTP
// helper runs a local event loop, so a client in the same thread reaches it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <functional>

namespace tarvalo::test {

struct ScriptedRequest {
    QByteArray method;
    QByteArray target;  // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const;  // without the query
    QByteArray header(const QByteArray &name) const;
};

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static ScriptedReply json(int status, const QByteArray &body) { return {status, body, "application/json", {}}; }
};

class ScriptedHttpServer : public QObject {
public:
    using Handler = std::function<ScriptedReply(const ScriptedRequest &)>;
    explicit ScriptedHttpServer(Handler handler);

    QString base_url() const;  // "http://127.0.0.1:<port>"
    const QList<ScriptedRequest> &requests() const { return requests_; }
    int count(const QByteArray &method, const QByteArray &path_prefix) const;

private:
    void on_connection();

    Handler handler_;
    QTcpServer server_;
    QList<ScriptedRequest> requests_;
};

}  // namespace tarvalo::test
