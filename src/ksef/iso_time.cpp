/*
 * Converts between ISO 8601 text and points in time. Parsing goes through one function that
 * reduces the text to epoch milliseconds, so text written with different zones compares as the
 * same instant. The writers split in two: one gives local time without a zone, the other Warsaw
 * time with its offset.
 */
#include "ksef/iso_time.h"
#include "logic/clock.h"

#include <QRegularExpression>
#include <cstdlib>
#include <QTimeZone>

namespace tarvalo::ksef {

std::optional<qint64> iso_to_epoch_ms(const QString &text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padding before cutting gives exactly three digits: "5" becomes 500 ms, "0154302" becomes 15
    // ms, and a missing fraction becomes 0.
    const QString frac = (m.captured(7) + QStringLiteral("000")).left(3);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), frac.toInt());
    // The pattern checks only digit counts, so a date such as 2025-02-30 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time);  // local time
    } else if (zone == QLatin1String("Z")) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        QString z = zone;
        z.remove(QLatin1Char(':'));
        const int sign = z.startsWith(QLatin1Char('-')) ? -1 : 1;
        // The sign covers hours and minutes alike: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        const int offset = sign * (z.mid(1, 2).toInt() * 3600 + z.mid(3, 2).toInt() * 60);
        dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    if (!dt.isValid()) return std::nullopt;
    return dt.toMSecsSinceEpoch();
}

QDateTime parse_iso_datetime(const QString &text) {
    // Whatever zone the text named, the result is expressed in the computer's local time.
    const auto ms = iso_to_epoch_ms(text);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms) : QDateTime();
}

QString local_iso(const QDateTime &dt) {
    const QDateTime local = dt.toLocalTime();
    return local.toString(local.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                              : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QTimeZone warsaw_time_zone() {
    const QTimeZone zone("Europe/Warsaw");
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QString warsaw_iso(const QDateTime &dt) {
    const QDateTime there = dt.toTimeZone(warsaw_time_zone());
    const int offset = there.offsetFromUtc();
    // The sign is written separately, so the division works on the absolute value: 7200 seconds
    // gives 120 minutes and "+02:00".
    const int minutes = std::abs(offset) / 60;
    return there.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString now_local_iso() {
    return tarvalo::clock::now_warsaw().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace tarvalo::ksef
