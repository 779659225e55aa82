#pragma once
// The KSeF work that waits on the network, each on its own thread with its own
// database session and KsefClient. They report only through queued signals
// carrying plain values. A stopped worker is abandoned: it runs to its next
// safe point, holds nothing of the database while it waits on KSeF, and its
// late result is dropped by whoever listened (see KsefSendFlow).
#include "ksef/client.h"
#include "ksef/sync_run.h"

#include <QThread>
#include <atomic>

Q_DECLARE_METATYPE(tarvalo::ksef::SendResult)

namespace tarvalo::gui {

class KsefSendWorker : public QThread {
    Q_OBJECT
public:
    // `offline`: the invoice was handed out before it reached KSeF.
    explicit KsefSendWorker(QByteArray document, ksef::KsefClientOptions options = {}, QObject *parent = nullptr,
                            bool offline = false);
    // Marks the worker abandoned: it emits nothing after its send returns.
    void stop() { running_ = false; }
    bool is_stopped() const { return !running_; }

signals:
    // Exactly once, unless stopped.
    void finished_signal(const tarvalo::ksef::SendResult &result);

protected:
    void run() override;

private:
    QByteArray document_;
    ksef::KsefClientOptions options_;
    bool offline_ = false;
    std::atomic_bool running_{true};
};

class KsefSyncWorker : public QThread {
    Q_OBJECT
public:
    KsefSyncWorker(const std::optional<CompanyConfig> &config, InvoiceCategory category, const QString &start_date,
                   const QString &end_date, ksef::KsefClientOptions options = {}, QObject *parent = nullptr);
    // Takes effect between two invoices; what was handled is kept.
    void stop() { running_ = false; }

signals:
    void progress(const QString &text);
    void step(int done, int total);
    // Stored invoices, documents set aside, whether the run reached the end.
    void finished_outcome(int stored, int set_aside, bool complete);
    void error(const QString &message);

protected:
    void run() override;

private:
    ksef::SyncRange range_;
    ksef::KsefClientOptions options_;
    std::atomic_bool running_{true};
};

}  // namespace tarvalo::gui
