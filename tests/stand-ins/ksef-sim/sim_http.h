#pragma once
// The HTTP layer of ksef-sim: requests and answers as plain records, answers
// written by hand to the socket so that faults (slow, dropped, stalled) can be
// played exactly.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>

namespace ksef_sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct SimRequest {
    QByteArray method;
    QString path;  // decoded path, e.g. "/v2/auth/challenge"
    QUrlQuery query;
    Headers headers;
    QByteArray body;
    QString remote_ip;
    QByteArray header(const QByteArray &name) const;  // case-insensitive, "" when absent
    QString host_base() const;                        // "http://<Host header>"
};

struct SimResponse {
    int status = 200;
    QByteArray content_type;
    QByteArray body;
    Headers headers;

    static SimResponse json(int status, const QJsonDocument &doc);
    static SimResponse problem(int status, const QString &title, const QString &detail, const QString &instance);
    static SimResponse bytes(int status, const QByteArray &content_type, const QByteArray &body);
    static SimResponse empty(int status);
};

enum class FaultKind { Slow, ServerError, TooManyRequests, Drop, Stall, StallStatus };

// One --fault: which requests it hits and how. A request matches when its path
// contains `match` (and its method is `method`, when given). The first `skip`
// matching requests pass untouched; then `count` of them are hit (0 = all).
struct Fault {
    FaultKind kind = FaultKind::Slow;
    QString match;
    QByteArray method;
    int skip = 0;
    int count = 0;
    int ms = 2000;         // slow: delay of the answer
    int status = 503;      // 5xx: the status sent
    int retry_after = 1;   // 429: seconds in Retry-After
    int seen = 0;          // matching requests so far
};

class SimHttpServer : public QAbstractHttpServer {
public:
    using Handler = std::function<SimResponse(const SimRequest &)>;
    SimHttpServer(Handler handler, QList<Fault> faults, bool verbose);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Handler handler_;
    QList<Fault> faults_;
    bool verbose_;
};

void write_response(QTcpSocket *socket, const SimResponse &response);

}  // namespace ksef_sim
