/*
 * Pure date arithmetic for schedules, with no database access. Both the first date and each later
 * one come from occurrence, which clamps the wanted day to the month, and due_dates repeats that
 * step while updating the schedule it is given.
 */
#include "recurring/schedule.h"

#include <algorithm>

namespace tarvalo::recurring {

QString frequency_code(Frequency f) {
    switch (f) {
    case Frequency::Monthly: return QStringLiteral("miesiecznie");
    case Frequency::Quarterly: return QStringLiteral("kwartalnie");
    case Frequency::Yearly: return QStringLiteral("rocznie");
    }
    return {};
}

std::optional<Frequency> frequency_from_code(const QString &code) {
    for (Frequency f : {Frequency::Monthly, Frequency::Quarterly, Frequency::Yearly})
        if (frequency_code(f) == code) return f;
    return std::nullopt;
}

int months_of(Frequency f) {
    switch (f) {
    case Frequency::Monthly: return 1;
    case Frequency::Quarterly: return 3;
    case Frequency::Yearly: return 12;
    }
    return 1;
}

QDate occurrence(const QDate &from, int months, int day) {
    // Months are added to the 1st, which exists in each month, and the day is clamped afterwards:
    // 31 January plus one month gives 28 or 29 February, never a day in March.
    const QDate first = QDate(from.year(), from.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), std::clamp(day, 1, first.daysInMonth()));
}

QDate first_on_or_after(const QDate &start, int day) {
    const QDate same = occurrence(start, 0, day);
    return same >= start ? same : occurrence(start, 1, day);
}

std::vector<QDate> due_dates(Schedule &schedule, const QDate &today) {
    std::vector<QDate> out;
    // Always counted from the day wanted, so a 31st after a short month is a 31st again.
    while (schedule.next.isValid() && schedule.next <= today) {
        // The end date itself still counts as due. Stopping here or at a used-up count leaves next
        // where it is.
        if (schedule.until.isValid() && schedule.next > schedule.until) break;
        if (schedule.remaining && *schedule.remaining <= 0) break;
        out.push_back(schedule.next);
        if (schedule.remaining) --*schedule.remaining;
        schedule.next = occurrence(schedule.next, months_of(schedule.frequency), schedule.day);
    }
    return out;
}

}  // namespace tarvalo::recurring
