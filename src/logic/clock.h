#pragma once
// The program's one clock: every "today" and "now" of the business (dates of
// documents, periods, deadlines, year choices, file time-stamps) comes from here,
// so a test or a command line can set the day and no result depends on when the
// program runs. Dates are Warsaw dates: Polish tax law counts days in Polish
// time, whatever zone the computer is set to.
//
// Durations measured against a server's own clock (a token's validity, a
// Retry-After) and the validity of KSeF's key certificates, which their issuer
// dated by its real clock, are not business dates: they stay on the system clock.
#include <QDate>
#include <QDateTime>

#include <optional>

namespace tarvalo::clock {

// The current moment (a UTC date-time).
QDateTime now();

// The current Warsaw wall-clock time as a plain date-time (no zone attached), the
// form in which the program stores and prints its time-stamps.
QDateTime now_warsaw();

// Today's date in Warsaw.
QDate today();

// Sets the clock to `moment`; from then on it runs on from there at the system
// clock's pace. std::nullopt puts it back on the system clock. The moment is also
// put into TARVALO_NOW, so programs started from here (the command line, the
// stand-ins) share the day.
void pin(std::optional<QDateTime> moment);

// Sets the clock to noon of `day` in Warsaw.
void pin_day(const QDate &day);

// Reads TARVALO_NOW ("2027-01-05T10:30:00", Warsaw time unless an offset is
// given) or TARVALO_TODAY ("2027-01-05", noon in Warsaw) and sets the clock if
// one is there. Each program calls it at start; false for a value that does not
// parse (the clock then stays on the system clock).
bool pin_from_environment();

// The clock set for the lifetime of the object, then put back as it was (tests).
class PinnedClock {
public:
    explicit PinnedClock(const QDate &day);
    explicit PinnedClock(const QDateTime &moment);
    ~PinnedClock();
    PinnedClock(const PinnedClock &) = delete;
    PinnedClock &operator=(const PinnedClock &) = delete;

private:
    std::optional<QDateTime> previous_;
};

// Whether the clock has been set (not the system clock).
std::optional<QDateTime> pinned_moment();

}  // namespace tarvalo::clock
