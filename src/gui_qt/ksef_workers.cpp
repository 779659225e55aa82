/*
 * Runs a KSeF send or synchronisation in a thread's run() and turns the outcome into signals. Each
 * worker copies its input in the constructor, before the thread starts, and afterwards shares only
 * the atomic running_ flag with the code that calls stop().
 */
#include "gui_qt/ksef_workers.h"

#include "ksef/send_flow.h"

namespace tarvalo::gui {

KsefSendWorker::KsefSendWorker(QByteArray document, ksef::KsefClientOptions options, QObject *parent, bool offline)
    : QThread(parent), document_(std::move(document)), options_(options), offline_(offline) {
    // Registers the type so that the result can be carried by a queued connection to another
    // thread.
    qRegisterMetaType<tarvalo::ksef::SendResult>();
}

void KsefSendWorker::run() {
    const ksef::SendResult result = ksef::run_send(document_, options_, offline_);
    // stop() does not interrupt run_send(); the flag is read once it has returned, and only the
    // signal is withheld.
    if (running_) emit finished_signal(result);
}

KsefSyncWorker::KsefSyncWorker(const std::optional<CompanyConfig> &config, InvoiceCategory category,
                               const QString &start_date, const QString &end_date, ksef::KsefClientOptions options,
                               QObject *parent)
    : QThread(parent), range_{config, category, start_date, end_date}, options_(options) {}

void KsefSyncWorker::run() {
    ksef::SyncHooks hooks;
    hooks.progress = [this](const QString &text) { emit progress(text); };
    hooks.step = [this](int done, int total) { emit step(done, total); };
    // Lets the synchronisation ask whether to go on. A stopped run that returns normally still
    // emits finished_outcome.
    hooks.running = [this] { return running_.load(); };
    try {
        const ksef::SyncOutcome outcome = ksef::run_ksef_sync(range_, hooks, options_);
        emit finished_outcome(outcome.stored, outcome.set_aside, outcome.complete);
    } catch (const ksef::KsefError &e) {
        emit error(e.message());
    } catch (const std::exception &e) {
        emit error(QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo::gui
