/*
 * Keeps the lock as the row with id 1 in ksef_sync_lock: the constructor takes it or throws,
 * heartbeat() renews its time and the destructor deletes it. A random holder text ties the row to
 * one object, so an object whose lock was taken over neither renews nor deletes the new owner's
 * row.
 */
#include "ksef/sync_lock.h"

#include "database/database.h"
#include "database/ksef_tables.h"
#include "ksef/encryption.h"
#include "ksef/ksef_error.h"
#include "logic/clock.h"
#include "ksef/transaction_log.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <csignal>
#include <cerrno>

namespace tarvalo::ksef {

namespace {

constexpr qint64 kStaleAfterS = 2 * 3600;

QString now_text() { return clock::now().toUTC().toString(Qt::ISODateWithMs); }

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does, under
// another user. Zero and negative values would address process groups, so they are refused first.
bool process_alive(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

SyncLock::SyncLock() : holder_(QString::fromLatin1(secure_random_bytes(16).toHex())) {
    Session s = get_db();
    // The write transaction opens before the read, so that the check and the insert belong
    // together.
    s.begin_write();
    create_ksef_tables(s);
    QSqlQuery q = s.query(QStringLiteral("SELECT host, pid, heartbeat_at FROM ksef_sync_lock WHERE id = 1"));
    if (q.next()) {
        const QString host = q.value(0).toString();
        const qint64 pid = q.value(1).toLongLong();
        const QDateTime beat = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        q.finish();
        const bool here = host == QHostInfo::localHostName();
        // An unreadable heartbeat counts as stale. Age counts even for a living process: 7200 s is
        // still held, 7201 s is taken over.
        const bool stale = (here && !process_alive(pid)) || !beat.isValid() || beat.secsTo(clock::now()) > kStaleAfterS;
        if (!stale) throw KsefError(kSyncRunningText);
        log_warning(QStringLiteral("KSeF: przejęto blokadę synchronizacji pozostawioną przez proces %1 (%2).").arg(pid).arg(host));
    } else {
        q.finish();
    }
    const QString now = now_text();
    s.exec(QStringLiteral("INSERT OR REPLACE INTO ksef_sync_lock (id, holder, host, pid, started_at, heartbeat_at) "
                          "VALUES (1, ?, ?, ?, ?, ?)"),
           {holder_, QHostInfo::localHostName(), QCoreApplication::applicationPid(), now, now});
    s.commit();
}

SyncLock::~SyncLock() {
    // An exception leaving a destructor would end the program.
    try {
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM ksef_sync_lock WHERE id = 1 AND holder = ?"), {holder_});
        s.commit();
    } catch (const std::exception &e) {
        // Left behind, it is taken over once this process has ended.
        log_warning(QStringLiteral("KSeF: nie zwolniono blokady synchronizacji: ") + QString::fromUtf8(e.what()));
    }
}

void SyncLock::heartbeat() {
    Session s = get_db();
    s.exec(QStringLiteral("UPDATE ksef_sync_lock SET heartbeat_at = ? WHERE id = 1 AND holder = ?"), {now_text(), holder_});
    s.commit();
}

}  // namespace tarvalo::ksef
