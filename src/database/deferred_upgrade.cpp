/*
 * Runs the pending data steps on a background thread with a session of its own and commits them
 * there. The mutex guards the stop flag and the published connection, through which another thread
 * can interrupt a statement in progress.
 */
#include "database/deferred_upgrade.h"

#include "database/database.h"

#include <QLoggingCategory>
#include <QSqlDriver>
#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

namespace tarvalo {

namespace {
sqlite3 *handle_of(Session &s) {
    const QVariant v = s.connection().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}
}  // namespace

// `thread_` is declared last, so the mutex and flags exist before run() can touch them.
DeferredUpgrade::DeferredUpgrade() : thread_([this] { run(); }) {}

DeferredUpgrade::~DeferredUpgrade() {
    stop();
    wait();
}

void DeferredUpgrade::wait() {
    // The destructor waits again after an explicit wait(); joining twice would throw.
    if (thread_.joinable()) thread_.join();
}

void DeferredUpgrade::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (running_) sqlite3_interrupt(running_);
}

void DeferredUpgrade::run() {
    try {
        Session s = get_db();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            running_ = handle_of(s);
        }
        // The connection is published only while the session is open.
        struct Unpublish {
            DeferredUpgrade *self;
            // Destroyed before `s`, so stop() cannot interrupt a connection that is already
            // closed.
            ~Unpublish() {
                std::lock_guard lock(self->mutex_);
                self->running_ = nullptr;
            }
        } unpublish{this};
        if (run_data_steps(s)) s.commit();
    } catch (const std::exception &e) {
        // Unwinding has already released the mutex, so it can be taken again here.
        std::lock_guard lock(mutex_);
        if (stopping_) qCInfo(lcDatabase).noquote() << QStringLiteral("Auto-migration stopped; the next start completes it.");
        else qCWarning(lcDatabase).noquote() << QStringLiteral("Auto-migration script failed: %1").arg(QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo
