#pragma once
// Runs the built ksef-sim on 127.0.0.1 with an ephemeral port for one test and
// stops it afterwards.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvalo::test {

class KsefSimRunner {
public:
    // Starts `ksef-sim --port 0 --print-port <args>` and waits for its port.
    explicit KsefSimRunner(const QStringList &args = {});
    ~KsefSimRunner();
    KsefSimRunner(const KsefSimRunner &) = delete;
    KsefSimRunner &operator=(const KsefSimRunner &) = delete;

    bool started() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString base_url() const;  // "http://127.0.0.1:<port>/v2", for TARVALO_KSEF_URL
    QString error_output() const;

private:
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

}  // namespace tarvalo::test
