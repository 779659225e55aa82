#pragma once
// The program's one clock: every "today" and "now" comes from here, so a test or
// a command line can pin the day and nothing depends on when the program runs.
// Dates are Warsaw dates: Polish tax law counts days in Polish time, whatever
// zone the computer is set to.
#include <QDate>
#include <QDateTime>

#include <optional>

namespace tarvalo::clock {

// The current moment (UTC underneath; converts to any zone).
QDateTime now();

// The current moment as Warsaw wall-clock time (Qt::LocalTime-free: a zone-bound
// QDateTime in Europe/Warsaw).
QDateTime now_warsaw();

// Today's date in Warsaw.
QDate today();

// Pins the clock at `moment` (tests, the TARVALO_NOW/TARVALO_TODAY variables);
// std::nullopt lets it run again. A pinned clock stands still.
void pin(std::optional<QDateTime> moment);

// Pins the clock at noon of `day` in Warsaw.
void pin_day(const QDate &day);

// Reads TARVALO_NOW ("2027-01-05T10:30:00", Warsaw time) or TARVALO_TODAY
// ("2027-01-05", noon in Warsaw) and pins the clock if one is set. Called at the
// start of each program; returns false for a variable that does not parse.
bool pin_from_environment();

// A clock pinned for the lifetime of the object (tests).
class PinnedClock {
public:
    explicit PinnedClock(const QDate &day) { pin_day(day); }
    explicit PinnedClock(const QDateTime &moment) { pin(moment); }
    ~PinnedClock() { pin(std::nullopt); }
    PinnedClock(const PinnedClock &) = delete;
    PinnedClock &operator=(const PinnedClock &) = delete;
};

}  // namespace tarvalo::clock
