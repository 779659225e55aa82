#pragma once
// Conversions between record fields and SQLite values. Date-times are stored as
// "YYYY-MM-DD HH:MM:SS.ffffff"; enumerations by name; JSON objects as text;
// a null QString/QByteArray/QDateTime or an empty optional is SQL NULL.
#include "database/enums.h"
#include "database/json_object.h"
#include "database/read_memo.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <optional>
#include <type_traits>

namespace tarvalo {

QString datetime_to_db(const QDateTime &dt);
// A stored date-time as local time. Read through `zone` (by default the
// system's, looked up once) without a local-time look-up per value; values
// near a change of clock, and any other text, read as local time always did.
QDateTime datetime_from_db(const QVariant &v);
QDateTime datetime_from_db(const QVariant &v, const QTimeZone &zone);
// While one is alive on a thread, datetime_from_db(v) there reads each distinct
// stored text once.
using SharedDateTimes = ReadMemo<QDateTime>;
// The local wall time date + time, through `zone` where that is certain to
// give the same moment as local time, else as local time.
QDateTime local_datetime(const QDate &date, const QTime &time, const QTimeZone &zone);
// The system's zone as the program found it at its first date-time, or an
// invalid zone when Qt's reading of it disagrees with the C library's.
const QTimeZone &stored_time_zone();
// The current local moment, to the microsecond as far as the clock tells.
QDateTime now_local();

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};

template <class T> QVariant to_db(const T &v) {
    if constexpr (is_optional<T>::value) {
        if (!v) return QVariant();
        return to_db(*v);
    } else if constexpr (std::is_enum_v<T>) {
        return enum_name(v);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return v.isValid() ? QVariant(datetime_to_db(v)) : QVariant();
    } else if constexpr (std::is_same_v<T, QString>) {
        return v.isNull() ? QVariant() : QVariant(v);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return v.isNull() ? QVariant() : QVariant(v);
    } else if constexpr (std::is_same_v<T, JsonObject>) {
        return v.to_json();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? 1 : 0;
    } else {
        return QVariant::fromValue(v);
    }
}

template <class T> void from_db(const QVariant &v, T &out) {
    if constexpr (is_optional<T>::value) {
        using V = typename T::value_type;
        if (v.isNull() || !v.isValid()) { out.reset(); return; }
        if constexpr (std::is_enum_v<V>) {
            out = enum_from_name<V>(v.toString());
        } else if constexpr (std::is_same_v<V, JsonObject>) {
            out = JsonObject::from_json(v.toString());
        } else {
            V value{};
            from_db(v, value);
            out = value;
        }
    } else if constexpr (std::is_enum_v<T>) {
        if (auto e = enum_from_name<T>(v.toString())) out = *e;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        out = datetime_from_db(v);
    } else if constexpr (std::is_same_v<T, QString>) {
        out = v.isNull() ? QString() : v.toString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        out = v.isNull() ? QByteArray() : v.toByteArray();
    } else if constexpr (std::is_same_v<T, bool>) {
        // NULL in a column added by an upgrade reads as false.
        out = !v.isNull() && v.toLongLong() != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        out = v.isNull() ? T{} : v.toDouble();
    } else if constexpr (std::is_integral_v<T>) {
        out = v.isNull() ? T{} : static_cast<T>(v.toLongLong());
    } else {
        out = v.value<T>();
    }
}

}  // namespace tarvalo
