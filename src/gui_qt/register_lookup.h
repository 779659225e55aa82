#pragma once
// Register look-ups (white list, VIES) off the GUI thread, so that a register
// that answers slowly or never leaves the window responsive. One look-up at a
// time: `start` runs the work on its own thread with a cancel switch for the
// clients' endpoints; the work returns what is to happen with its answer, and
// that runs on the GUI thread afterwards, unless the look-up was cancelled.
#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace tarvalo::net {
class RequestCancel;
}

namespace tarvalo::gui {

class RegisterLookup : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void()>;
    using Work = std::function<Answer(const std::shared_ptr<net::RequestCancel> &cancel)>;

    explicit RegisterLookup(QObject *parent = nullptr);
    // Cancels what runs and waits for its thread (an aborted request ends at once).
    ~RegisterLookup() override;

    // Ignored while another look-up runs.
    void start(Work work);
    // Aborts the request in flight; its answer, should one still come, is dropped.
    void cancel();
    bool running() const { return running_; }

signals:
    void started();
    // The wait is over: just before the answer (or failure) is handled, or on cancel.
    void finished();
    // The work threw: its text, shown by whoever listens.
    void failed(const QString &message);

private:
    std::shared_ptr<net::RequestCancel> cancel_;
    quint64 generation_ = 0;
    bool running_ = false;
};

// Runs `work` as a look-up behind a busy box modal to the window ("Anuluj" and
// Escape stop it) and returns when it is over: true once its answer has been
// handled, false when it was cancelled or the work failed (said in a warning).
// The box keeps the window drawn and the cancel button working meanwhile.
bool run_lookup_with_busy_box(QWidget *parent, const QString &text, RegisterLookup::Work work);

}  // namespace tarvalo::gui
