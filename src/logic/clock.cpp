#include "logic/clock.h"

#include <QTimeZone>
#include <QtGlobal>

#include <atomic>
#include <limits>

namespace tarvalo::clock {
namespace {

const QTimeZone &warsaw() {
    static const QTimeZone zone(QByteArrayLiteral("Europe/Warsaw"));
    return zone;
}

// Pinned moment as milliseconds since the epoch; INT64_MIN when the clock runs.
std::atomic<qint64> pinned_ms{std::numeric_limits<qint64>::min()};

}  // namespace

QDateTime now() {
    const qint64 ms = pinned_ms.load(std::memory_order_relaxed);
    if (ms == std::numeric_limits<qint64>::min()) return QDateTime::currentDateTimeUtc();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QDateTime now_warsaw() {
    const QTimeZone &zone = warsaw();
    // A machine without zone data still gets a usable date (its own local time).
    if (!zone.isValid()) return now().toLocalTime();
    return now().toTimeZone(zone);
}

QDate today() { return now_warsaw().date(); }

void pin(std::optional<QDateTime> moment) {
    pinned_ms.store(moment && moment->isValid() ? moment->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                    std::memory_order_relaxed);
}

void pin_day(const QDate &day) {
    const QTimeZone &zone = warsaw();
    pin(zone.isValid() ? QDateTime(day, QTime(12, 0), zone) : QDateTime(day, QTime(12, 0)));
}

bool pin_from_environment() {
    const QByteArray moment = qgetenv("TARVALO_NOW");
    if (!moment.isEmpty()) {
        QDateTime local = QDateTime::fromString(QString::fromLatin1(moment), Qt::ISODate);
        if (!local.isValid()) return false;
        if (local.timeSpec() == Qt::LocalTime && warsaw().isValid()) local.setTimeZone(warsaw());
        pin(local);
        return true;
    }
    const QByteArray day = qgetenv("TARVALO_TODAY");
    if (!day.isEmpty()) {
        const QDate d = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        if (!d.isValid()) return false;
        pin_day(d);
    }
    return true;
}

}  // namespace tarvalo::clock
