#pragma once
// When a recurring invoice falls due: every month, quarter or year on a day of
// the month (a day the month lacks means its last day: the 31st is 30 April and
// 28 or 29 February), until an end date or for a number of invoices.
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo::recurring {

enum class Frequency { Monthly, Quarterly, Yearly };

// "miesiecznie", "kwartalnie", "rocznie" (the stored and command-line words).
QString frequency_code(Frequency f);
std::optional<Frequency> frequency_from_code(const QString &code);
int months_of(Frequency f);

struct Schedule {
    Frequency frequency = Frequency::Monthly;
    int day = 1;                  // 1..31
    QDate next;                   // the next invoice's issue date
    QDate until;                  // invalid: no end date
    std::optional<int> remaining; // invoices still to issue; nullopt: no count
};

// The day `day` of the month `months` after the month of `from` (clamped to the month's end).
QDate occurrence(const QDate &from, int months, int day);

// The first issue date on or after `start` for a schedule on `day`.
QDate first_on_or_after(const QDate &start, int day);

// The issue dates due by `today` (inclusive), in order, and the schedule after them.
std::vector<QDate> due_dates(Schedule &schedule, const QDate &today);

}  // namespace tarvalo::recurring
