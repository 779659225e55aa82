/*
 * Supplies the current moment and the Warsaw date, either from the system clock or shifted by a
 * stored offset. Setting the clock stores that offset together with the moment itself and mirrors
 * the moment in the environment, where a child process can pick it up at start. Reading adds the
 * offset to the system time, so a set clock keeps running.
 */
#include "logic/clock.h"

#include <QTimeZone>
#include <QtGlobal>

#include <atomic>
#include <limits>

namespace tarvalo::clock {
namespace {

// A sentinel outside real values; zero would not do, as it is a valid offset for a clock set to
// the present moment.
constexpr qint64 kUnset = std::numeric_limits<qint64>::min();

const QTimeZone &warsaw() {
    static const QTimeZone zone(QByteArrayLiteral("Europe/Warsaw"));
    return zone;
}

// How far the set clock is ahead of the system clock, in milliseconds.
std::atomic<qint64> offset_ms{kUnset};
// The moment the clock was set to, kept to put a PinnedClock back.
std::atomic<qint64> set_at_ms{kUnset};

QDateTime warsaw_time(const QDateTime &moment) {
    // Falls back on the computer's own zone when the time zone data has no Warsaw.
    const QDateTime w = warsaw().isValid() ? moment.toTimeZone(warsaw()) : moment.toLocalTime();
    return QDateTime(w.date(), w.time());
}

QDateTime parse_moment(const QString &text) {
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) return {};
    // Text without an offset parses as local time; its date and time are kept and reread as
    // Warsaw's, so "2027-01-05T10:30:00" means 09:30 UTC on any computer. Text with "Z" or an
    // offset keeps its own.
    if (moment.timeSpec() == Qt::LocalTime && warsaw().isValid())
        moment = QDateTime(moment.date(), moment.time(), warsaw());
    return moment;
}

}  // namespace

QDateTime now() {
    const qint64 offset = offset_ms.load(std::memory_order_relaxed);
    const qint64 system = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(offset == kUnset ? system : system + offset, Qt::UTC);
}

QDateTime now_warsaw() { return warsaw_time(now()); }

QDate today() { return now_warsaw().date(); }

void pin(std::optional<QDateTime> moment) {
    // An invalid moment is treated like none: the clock returns to the system's and the variable
    // is removed, so programs started later do not inherit it.
    if (!moment || !moment->isValid()) {
        offset_ms.store(kUnset);
        set_at_ms.store(kUnset);
        qunsetenv("TARVALO_NOW");
        return;
    }
    const qint64 at = moment->toMSecsSinceEpoch();
    offset_ms.store(at - QDateTime::currentMSecsSinceEpoch());
    set_at_ms.store(at);
    // Written in UTC with its "Z", so parse_moment in another program reads back the same instant
    // and does not take it for Warsaw time.
    qputenv("TARVALO_NOW", moment->toUTC().toString(Qt::ISODateWithMs).toLatin1());
}

void pin_day(const QDate &day) {
    pin(warsaw().isValid() ? QDateTime(day, QTime(12, 0), warsaw()) : QDateTime(day, QTime(12, 0)));
}

// Gives the moment the clock was set to, not the time it has since reached.
std::optional<QDateTime> pinned_moment() {
    const qint64 at = set_at_ms.load();
    if (at == kUnset) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC);
}

bool pin_from_environment() {
    const QByteArray moment = qgetenv("TARVALO_NOW");
    // TARVALO_NOW wins over TARVALO_TODAY, and a bad value in it returns false without trying the
    // other. With neither present the result is true and the clock is untouched.
    if (!moment.isEmpty()) {
        const QDateTime m = parse_moment(QString::fromLatin1(moment));
        if (!m.isValid()) return false;
        pin(m);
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

PinnedClock::PinnedClock(const QDate &day) : previous_(pinned_moment()) { pin_day(day); }
PinnedClock::PinnedClock(const QDateTime &moment) : previous_(pinned_moment()) { pin(moment); }
// The earlier clock restarts from the moment it was set to, so time that passed meanwhile is not
// added. Nested objects must end in reverse order to restore properly.
PinnedClock::~PinnedClock() { pin(previous_); }

}  // namespace tarvalo::clock
