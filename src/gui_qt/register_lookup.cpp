/*
 * Runs the work of a look-up on a thread of its own and carries the outcome back, as a queued
 * call, to the thread the RegisterLookup object lives in. The flag and the counter that tell a
 * current outcome from a stale one are touched only on that side, so they need no lock. The
 * busy-box function at the end wraps the same class in a modal event loop and turns the outcome
 * into a bool.
 */
#include "gui_qt/register_lookup.h"

#include "gui_qt/busy_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "net/http_client.h"

#include <QThread>
#include <exception>

namespace tarvalo::gui {

RegisterLookup::RegisterLookup(QObject *parent) : QObject(parent) {}

RegisterLookup::~RegisterLookup() {
    // The cancel has to come first: `wait` has no time limit and would sit out a slow request.
    // `cancel_` is null until the first `start`.
    if (cancel_) cancel_->cancel();
    for (QThread *thread : findChildren<QThread *>()) thread->wait();
}

void RegisterLookup::start(Work work) {
    if (running_) return;
    running_ = true;
    // The number tells runs apart: a first start gives 1, its cancel 2, the next start 3. A late
    // outcome of run 1 is then dropped although `running_` is true again.
    const quint64 generation = ++generation_;
    cancel_ = std::make_shared<net::RequestCancel>();
    // The thread holds its own reference, so its switch survives when a later start replaces
    // `cancel_`.
    const std::shared_ptr<net::RequestCancel> cancel = cancel_;
    // `this` outlives the thread: the destructor waits for it.
    QThread *thread = QThread::create([this, work = std::move(work), cancel, generation] {
        Answer answer;
        QString failure;
        try {
            answer = work(cancel);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Back on the GUI thread; dropped with the look-up if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, answer = std::move(answer), failure, generation] {
                if (generation != generation_ || !running_) return;  // cancelled meanwhile
                running_ = false;
                emit finished();  // the form is itself again before the answer is shown
                // An empty Answer is what is left when the work threw, so emptiness selects the
                // failure path.
                if (answer) answer();
                else emit failed(failure);
            },
            Qt::QueuedConnection);
    });
    thread->setParent(this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    emit started();
}

void RegisterLookup::cancel() {
    if (!running_) return;
    running_ = false;
    ++generation_;
    cancel_->cancel();
    emit finished();
}

bool run_lookup_with_busy_box(QWidget *parent, const QString &text, RegisterLookup::Work work) {
    BusyDialog box(parent, QStringLiteral("Sprawdzanie kontrahenta"), text);
    box.setObjectName(QStringLiteral("RegisterBusyDialog"));
    RegisterLookup lookup;
    bool answered = false;
    QObject::connect(&box, &BusyDialog::cancel_requested, &lookup, &RegisterLookup::cancel);
    // `done` only asks the loop of `exec` to end. The answer or the warning still runs within the
    // same queued call, so `exec` returns after it and `answered` is settled by then.
    QObject::connect(&lookup, &RegisterLookup::finished, &box, [&box] { box.done(QDialog::Accepted); });
    QObject::connect(&lookup, &RegisterLookup::failed, &box, [parent](const QString &message) {
        prompts().warning(parent, QStringLiteral("Błąd"), message);
    });
    lookup.start([work = std::move(work), &answered](const std::shared_ptr<net::RequestCancel> &cancel) {
        RegisterLookup::Answer answer = work(cancel);
        return RegisterLookup::Answer([answer, &answered] {
            answered = true;
            if (answer) answer();
        });
    });
    box.exec();
    return answered;
}

}  // namespace tarvalo::gui
