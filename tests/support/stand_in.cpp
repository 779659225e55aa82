/*
 * Starts a built program, reads its standard output line by line until the port announcement, and
 * keeps the process until destruction. A failed start does not throw: the port stays 0 and the
 * reason is kept for diagnostics(). The recorded requests are held by the program itself and are
 * fetched over HTTP on demand.
 */
#include "support/stand_in.h"

#include "net/http_client.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace tarvalo::test {

StandIn::StandIn(const QString &name, const QStringList &args) : process_(std::make_unique<QProcess>()) {
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start(built_program(name), args);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(name, process_->errorString());
        return;
    }
    // Keeps the lines read before the announcement so that the error message can show them.
    QByteArray seen;
    // ksef-sim makes its RSA keys before it listens; a busy machine takes a while.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Buffered lines are used up before the process state is checked, so output of a program
        // that has already exited is still read.
        if (process_->canReadLine()) {
            const QByteArray line = process_->readLine().trimmed();
            seen += line + '\n';
            if (line.startsWith("LISTENING ")) {
                // "LISTENING " is ten characters long, so "LISTENING 40123" gives 40123.
                port_ = quint16(line.mid(10).toUInt());
                return;
            }
            continue;
        }
        if (process_->state() != QProcess::Running) break;
        // Short waits let the loop notice the deadline and an early exit.
        process_->waitForReadyRead(200);
    }
    error_ = QStringLiteral("%1 did not report its port: %2 %3")
                 .arg(name, QString::fromUtf8(seen), QString::fromUtf8(process_->readAllStandardError()));
}

StandIn::~StandIn() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

QString StandIn::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString StandIn::diagnostics() const {
    // Reading empties the buffer, so standard error text appears in one call only, while error_ is
    // repeated each time.
    const QString err = QString::fromUtf8(process_->readAllStandardError());
    return error_.isEmpty() ? err : error_ + QLatin1Char(' ') + err;
}

QJsonArray StandIn::requests() const {
    net::HttpRequest req;
    req.url = net::join_url(base_url(), QStringLiteral("/_sim/requests"));
    req.idle_timeout_ms = 5000;
    // A failed call or a body that is not a JSON array also gives an empty array, so an empty
    // result alone does not prove that nothing was received.
    return QJsonDocument::fromJson(net::send(req).body).array();
}

std::unique_ptr<StandIn> start_ksef_sim(const QStringList &args) {
    return std::make_unique<StandIn>(QStringLiteral("ksef-sim"),
                                     QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-port")} +
                                         args);
}

QString ksef_api_url(const StandIn &sim) { return sim.base_url() + QStringLiteral("/v2"); }

}  // namespace tarvalo::test
