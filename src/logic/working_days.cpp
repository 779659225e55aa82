/*
 * Tests a date against the fixed holidays first and then against offsets from a computed Easter
 * Sunday; the working-day functions build on that answer.
 */
#include "logic/working_days.h"

namespace tarvalo {

namespace {
// Easter Sunday of the Gregorian calendar (the anonymous algorithm).
QDate easter_sunday(int y) {
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2025, h = 23, l = 6 and m = 0, so the sum is 143: month 143 / 31 = 4, day 143 % 31 + 1 =
    // 20, 20 April.
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(y, month, day);
}
}  // namespace

bool is_polish_public_holiday(const QDate &day) {
    if (!day.isValid()) return false;
    const int m = day.month(), d = day.day();
    const bool fixed = (m == 1 && (d == 1 || d == 6)) || (m == 5 && (d == 1 || d == 3)) || (m == 8 && d == 15) ||
                       (m == 11 && (d == 1 || d == 11)) || (m == 12 && (d == 25 || d == 26)) ||
                       (m == 12 && d == 24 && day.year() >= 2025);
    if (fixed) return true;
    const QDate easter = easter_sunday(day.year());
    // Easter Sunday and Monday, Pentecost (a Sunday anyway), Corpus Christi.
    return day == easter || day == easter.addDays(1) || day == easter.addDays(49) || day == easter.addDays(60);
}

// An invalid date has day of week 0 and is no holiday, so it passes here; that also ends the loop
// in next_working_day for one.
bool is_working_day(const QDate &day) { return day.dayOfWeek() <= 5 && !is_polish_public_holiday(day); }

QDate next_working_day(const QDate &day) {
    QDate next = day.addDays(1);
    while (!is_working_day(next)) next = next.addDays(1);
    return next;
}

}  // namespace tarvalo
