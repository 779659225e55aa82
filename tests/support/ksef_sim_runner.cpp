/*
 * Launches the simulator in the constructor, blocks until it has printed a line or exited, and
 * kills it in the destructor. Any failure on the way leaves the port at 0, which is how callers
 * learn that it did not start.
 */
#include "support/ksef_sim_runner.h"

#include "support/test_env.h"

namespace tarvalo::test {

KsefSimRunner::KsefSimRunner(const QStringList &args) : process_(std::make_unique<QProcess>()) {
    process_->start(built_program(QStringLiteral("ksef-sim")),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-port")} + args);
    if (!process_->waitForStarted(10000))
        return;
    // Key generation takes a moment; the port is the first line of output.
    while (!process_->canReadLine() && process_->state() == QProcess::Running)
        process_->waitForReadyRead(30000);
    bool ok = false;
    const int port = QString::fromLatin1(process_->readLine()).trimmed().toInt(&ok);
    // The range check comes before the narrowing cast, which would otherwise wrap: 70000 would
    // become 4464.
    if (ok && port > 0 && port < 65536)
        port_ = static_cast<quint16>(port);
}

KsefSimRunner::~KsefSimRunner() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

QString KsefSimRunner::base_url() const { return QStringLiteral("http://127.0.0.1:%1/v2").arg(port_); }

// Reading empties the buffer, so a second call returns only what was written since the first.
QString KsefSimRunner::error_output() const { return QString::fromUtf8(process_->readAllStandardError()); }

}  // namespace tarvalo::test
