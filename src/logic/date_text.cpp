/*
 * Turns a valid date into day-first text; a moment goes through the date overload without
 * time-zone conversion.
 */
#include "logic/date_text.h"

namespace tarvalo {

QString format_date_pl(const QDate &date) {
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString format_date_pl(const QDateTime &moment) { return moment.isValid() ? format_date_pl(moment.date()) : QString(); }

}  // namespace tarvalo
