#pragma once
// ISO 8601 date-times as KSeF writes them ("2025-01-01T00:00:00.123456Z",
// "2025-07-11T12:23:56.0154302+00:00", "2025-01-01T10:00:00").
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace tarvalo::ksef {

// Milliseconds since the Unix epoch, the fraction truncated to whole
// milliseconds; a final "Z" or an offset is honoured, no zone means local time.
// nullopt when the text is not such a date-time.
std::optional<qint64> iso_to_epoch_ms(const QString &text);
// The same as a QDateTime (invalid when unreadable).
QDateTime parse_iso_datetime(const QString &text);
// Local date-time without zone: "2025-01-31T23:59:59", with ".zzz" only when
// the milliseconds are not zero.
QString local_iso(const QDateTime &dt);
// The current local time in that form (with milliseconds).
QString now_local_iso();

// Poland's time zone, in which KSeF reads a date without an offset (the system's
// own zone when the zone data lacks it).
QTimeZone warsaw_time_zone();
// The instant as Warsaw time with its offset: "2025-01-31T23:59:59.000+01:00".
// Every date sent to KSeF is written so, whatever the computer's own zone.
QString warsaw_iso(const QDateTime &dt);

}  // namespace tarvalo::ksef
