#pragma once
// ISO 8601 date-times as KSeF writes them ("2025-01-01T00:00:00.123456Z",
// "2025-07-11T12:23:56.0154302+00:00", "2025-01-01T10:00:00").
#include <QDateTime>
#include <QString>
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

}  // namespace tarvalo::ksef
