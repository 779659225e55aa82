#include "database/values.h"
#include "logic/clock.h"

#include <QTimeZone>

namespace tarvalo {

QString datetime_to_db(const QDateTime &dt) {
    // Qt keeps milliseconds; the stored form has six fraction digits.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(".%1").arg(dt.time().msec() * 1000, 6, 10, QLatin1Char('0'));
}

namespace {
// Any text the quick reading below does not take: separators, partial times,
// dates alone, values next to a change of clock.
QDateTime datetime_from_text(QString s) {
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Fractions may have up to six digits; Qt parses milliseconds only.
    QString frac;
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        frac = s.mid(dot + 1);
        s = s.left(dot);
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid() && !frac.isEmpty()) {
        QString digits;
        for (QChar c : frac) {
            if (!c.isDigit()) break;
            digits += c;
        }
        digits = (digits + QStringLiteral("000")).left(3);
        dt = dt.addMSecs(digits.toInt());
    }
    return dt;
}

int digits_at(QStringView s, qsizetype from, qsizetype count) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// The stored form "YYYY-MM-DD HH:MM:SS[.ffffff]" split without QDateTime's
// format parser; false for anything else.
bool split_stored_form(QStringView s, QDate &date, QTime &time) {
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || (s[10] != u' ' && s[10] != u'T') || s[13] != u':' ||
        s[16] != u':') {
        return false;
    }
    const int y = digits_at(s, 0, 4), mo = digits_at(s, 5, 2), d = digits_at(s, 8, 2);
    const int h = digits_at(s, 11, 2), mi = digits_at(s, 14, 2), sec = digits_at(s, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return false;
    int msec = 0;
    if (s.size() > 19) {
        if (s[19] != u'.') return false;
        // Milliseconds are the first three digits, as Qt keeps them; the rest is dropped.
        qsizetype i = 20;
        int taken = 0;
        for (; i < s.size() && s[i].isDigit(); ++i) {
            if (taken < 3) { msec = msec * 10 + (s[i].unicode() - u'0'); ++taken; }
        }
        if (i != s.size()) return false;
        for (; taken < 3; ++taken) msec *= 10;
    }
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, msec);
    return date.isValid() && time.isValid();
}

// A wall time this far from a change of the zone's offset reads the same
// through the zone as through the C library's local time.
constexpr qint64 kClockChangeMargin = 3 * 3600;

// The fast reading covers the years real invoices have; the zone rules of a
// POSIX TZ string are slow to work out far from today.
bool in_usual_years(const QDate &d) { return d.year() >= 1900 && d.year() <= 2999; }
}  // namespace

QDateTime local_datetime(const QDate &date, const QTime &time, const QTimeZone &zone) {
    if (zone.isValid() && in_usual_years(date)) {
        const QDateTime dt(date, time, zone);
        if (dt.isValid()) {
            const qint64 at = dt.toSecsSinceEpoch();
            const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at - kClockChangeMargin, Qt::UTC));
            const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at + kClockChangeMargin, Qt::UTC));
            if (before == after) return dt;
        }
    }
    // Missing or doubled wall times resolve as local time always resolved them.
    return QDateTime(date, time);
}

const QTimeZone &stored_time_zone() {
    // Looked up once: asking for local time per value makes the C library
    // check the zone file each time when TZ is not set.
    static const QTimeZone zone = [] {
        const QTimeZone system = QTimeZone::systemTimeZone();
        // A TZ text Qt reads otherwise than the C library (or not at all) gets
        // no fast path: both must agree on winter and summer of this year.
        const int year = clock::today().year();
        for (const QDate &d : {QDate(year, 1, 15), QDate(year, 7, 15)}) {
            const QTime noon(12, 0);
            if (!system.isValid() ||
                QDateTime(d, noon, system).toSecsSinceEpoch() != QDateTime(d, noon).toSecsSinceEpoch()) {
                return QTimeZone();
            }
        }
        return system;
    }();
    return zone;
}

QDateTime datetime_from_db(const QVariant &v, const QTimeZone &zone) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return {};
    QDate date;
    QTime time;
    if (split_stored_form(s, date, time)) {
        const QDateTime dt = local_datetime(date, time, zone);
        // A wall time the clock skipped: the text reading below decides, as it always did.
        if (dt.isValid() && dt.time() == time) return dt;
    }
    return datetime_from_text(s);
}

QDateTime datetime_from_db(const QVariant &v) {
    if (v.typeId() != QMetaType::QString) return datetime_from_db(v, stored_time_zone());
    return SharedDateTimes::of(v.toString(), [](const QString &text) { return datetime_from_db(QVariant(text), stored_time_zone()); });
}

QDateTime now_local() {
    return tarvalo::clock::now_warsaw();
}

}  // namespace tarvalo
