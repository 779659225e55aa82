/*
 * Collects the bytes of each connection until a whole request has arrived, records it, passes it
 * to the handler and writes the reply, then closes the connection. Everything is driven by socket
 * signals, so nothing is answered unless the event loop of the owning thread runs. The recorded
 * requests stay for later inspection and are never cleared.
 */
#include "support/scripted_http_server.h"

#include <QTcpSocket>
#include <memory>

namespace tarvalo::test {

QByteArray ScriptedRequest::path() const {
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// Returns the first match when a header is repeated, and an empty value when it is absent.
QByteArray ScriptedRequest::header(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
    // Listening starts here, so the port chosen by the system is known to base_url() as soon as
    // the object exists.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::on_connection);
}

QString ScriptedHttpServer::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

int ScriptedHttpServer::count(const QByteArray &method, const QByteArray &path_prefix) const {
    int n = 0;
    for (const auto &r : requests_) {
        // A prefix match also counts longer paths: "/v2/auth" includes "/v2/auth/token". The query
        // is not compared.
        if (r.method == method && r.path().startsWith(path_prefix)) ++n;
    }
    return n;
}

void ScriptedHttpServer::on_connection() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // One buffer per connection, kept alive by the lambda, because a request may arrive over
        // several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            ScriptedRequest req;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. value() gives
            // an empty result for a missing part, where indexing would be out of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            qsizetype length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0) continue;
                req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // With the blank line found at 100 and a Content-Length of 20, the body starts at 104
            // and 124 bytes are needed. Until then the function returns, and the headers are
            // parsed afresh on the next signal. Without a Content-Length the body is taken as
            // empty.
            if (buffer->size() < end + 4 + length) return;
            req.body = buffer->mid(end + 4, length);
            buffer->clear();
            // Recorded before the handler runs, so a handler that looks at requests() or count()
            // already sees the current request.
            requests_.append(req);
            const ScriptedReply reply = handler_(req);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
            out += "Content-Type: " + reply.content_type + "\r\n";
            for (const auto &h : reply.headers) out += h.first + ": " + h.second + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.body;
            socket->write(out);
            // Closes only after the pending reply has been written. The disconnected signal then
            // deletes the socket.
            socket->disconnectFromHost();
        });
    }
}

}  // namespace tarvalo::test
