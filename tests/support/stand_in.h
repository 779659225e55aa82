#pragma once
// A stand-in program of the build (tests/stand-ins/<name>) running on an
// ephemeral port of 127.0.0.1 for the life of this object.
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvalo::test {

class StandIn {
public:
    // Starts the program and waits for its "LISTENING <port>" line.
    explicit StandIn(const QString &name, const QStringList &args = {});
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool running() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString base_url() const;          // "http://127.0.0.1:<port>"
    QString startup_error() const { return error_; }
    // What the stand-in received so far (its GET /_sim/requests), newest last.
    QJsonArray requests() const;

private:
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

}  // namespace tarvalo::test
