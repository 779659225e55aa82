#pragma once
// One synchronisation at a time per database file: a row in the file itself,
// so the window and the command line (and two windows) see the same lock. A
// lock left by a program that ended without giving it back is taken over: its
// process is gone (same computer) or it has not shown life for two hours.
#include <QString>

namespace tarvalo::ksef {

inline const QString kSyncRunningText = QStringLiteral("Synchronizacja KSeF już trwa");

class SyncLock {
public:
    // Takes the lock or throws KsefError(kSyncRunningText).
    SyncLock();
    ~SyncLock();  // gives it back
    SyncLock(const SyncLock &) = delete;
    SyncLock &operator=(const SyncLock &) = delete;

    // Shows the lock is still in use (during a long run).
    void heartbeat();

private:
    QString holder_;
};

}  // namespace tarvalo::ksef
