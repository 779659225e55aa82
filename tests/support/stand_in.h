#pragma once
// A stand-in program of the build (tests/stand-ins/<name>) running on an
// ephemeral port of 127.0.0.1 for the life of this object. Every stand-in
// reports its port with a first line "LISTENING <port>" on standard output
// (ksef-sim when given --print-port).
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
    // Why it did not start, or what it wrote to standard error so far.
    QString diagnostics() const;
    // What a stand-in that records requests (register-sim) received so far
    // (its GET /_sim/requests), newest last.
    QJsonArray requests() const;

private:
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

// ksef-sim on an ephemeral port with these options; its API is under /v2 of
// base_url().
std::unique_ptr<StandIn> start_ksef_sim(const QStringList &args = {});
QString ksef_api_url(const StandIn &sim);  // "http://127.0.0.1:<port>/v2", for TARVALO_KSEF_URL

}  // namespace tarvalo::test
