// Stored date-times are read as local time without asking the C library per
// value; what they read as must not change, in any zone.
#include "database/values.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

using namespace tarvalo;

namespace {

// Sets TZ (or unsets it for nullptr) for the C library and Qt; puts it back after.
class ZoneScope {
public:
    explicit ZoneScope(const char *tz) : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) { apply(tz); }
    ~ZoneScope() { apply(had_ ? saved_.constData() : nullptr); }

private:
    static void apply(const char *tz) {
        if (tz) qputenv("TZ", tz);
        else qunsetenv("TZ");
        tzset();
    }
    bool had_;
    QByteArray saved_;
};

struct Reading {
    const char *stored;
    const char *wall;  // "" = no date-time
    int offset;        // seconds east of UTC, in Warsaw
};

// What the program has always read these texts as in Warsaw, around both
// changes of clock of 2026 and in the forms older files hold.
const Reading kWarsaw[] = {
    {"2026-03-05 00:00:00.000000", "2026-03-05 00:00:00.000", 3600},
    {"2026-07-01 12:34:56.789999", "2026-07-01 12:34:56.789", 7200},  // milliseconds cut, not rounded
    {"2026-03-29 01:59:59.999000", "2026-03-29 01:59:59.999", 3600},
    {"2026-03-29 02:30:00.000000", "2026-03-29 00:00:00.000", 3600},  // a skipped hour: the day alone
    {"2026-03-29 03:00:00.000000", "2026-03-29 03:00:00.000", 7200},
    {"2026-10-25 02:30:00.000000", "2026-10-25 02:30:00.000", 7200},  // the doubled hour: its first pass
    {"2026-10-25 03:00:00.000000", "2026-10-25 03:00:00.000", 3600},
    {"2026-10-25 01:00:00.500000", "2026-10-25 01:00:00.500", 7200},
    {"2026-03-05T10:00:00", "2026-03-05 10:00:00.000", 3600},
    {"2026-03-05 10:00", "2026-03-05 10:00:00.000", 3600},
    {"2026-03-05", "2026-03-05 00:00:00.000", 3600},
    {"2026-03-05 10:00:00.5", "2026-03-05 10:00:00.500", 3600},
    {"2026-03-05 10:00:00.", "2026-03-05 10:00:00.000", 3600},
    {"2026-03-05 10:00:00.12x", "2026-03-05 10:00:00.120", 3600},
    {"2026-03-05 10:00:00Z", "2026-03-05 00:00:00.000", 3600},
    {"  2026-03-05 10:00:00.000000  ", "2026-03-05 10:00:00.000", 3600},
    {"2026-02-30 10:00:00.000000", "", 0},
    {"1899-12-31 23:00:00.000000", "1899-12-31 23:00:00.000", 5040},  // local mean time
    {"3000-01-01 00:00:00.000000", "3000-01-01 00:00:00.000", 3600},
    {"", "", 0},
};

QString wall_text(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

}  // namespace

TEST(StoredDateTime, ReadsAsLocalTimeAlwaysDidAroundClockChanges) {
    ZoneScope warsaw("Europe/Warsaw");
    const QTimeZone zone = QTimeZone::systemTimeZone();
    ASSERT_EQ(zone.id(), QByteArray("Europe/Warsaw"));
    for (const Reading &r : kWarsaw) {
        const QDateTime dt = datetime_from_db(QVariant(QString::fromLatin1(r.stored)), zone);
        if (!*r.wall) {
            EXPECT_FALSE(dt.isValid()) << r.stored;
            continue;
        }
        ASSERT_TRUE(dt.isValid()) << r.stored;
        EXPECT_EQ(wall_text(dt), QString::fromLatin1(r.wall)) << r.stored;
        EXPECT_EQ(dt.offsetFromUtc(), r.offset) << r.stored;
        // The same moment as the wall time taken as local time (the program's other date-times).
        const QDateTime local(dt.date(), dt.time());
        EXPECT_EQ(dt, local) << r.stored;
        EXPECT_EQ(dt.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()) << r.stored;
    }
    EXPECT_FALSE(datetime_from_db(QVariant(), zone).isValid());
}

TEST(StoredDateTime, EveryZoneGivesTheLocalMoment) {
    // Unset TZ is the usual desktop; the others have clock changes of either hemisphere, or none.
    for (const char *tz : {static_cast<const char *>(nullptr), "UTC", "America/Sao_Paulo", "Australia/Lord_Howe",
                           "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        ZoneScope scope(tz);
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const char *name = tz ? tz : "(unset)";
        for (const Reading &r : kWarsaw) {
            if (!*r.wall) continue;
            const QDateTime dt = datetime_from_db(QVariant(QString::fromLatin1(r.stored)), zone);
            ASSERT_TRUE(dt.isValid()) << name << " " << r.stored;
            // Where the wall time exists in this zone, it is kept and means local time.
            const QDateTime local(dt.date(), dt.time());
            EXPECT_EQ(dt.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()) << name << " " << r.stored;
        }
        // A wall time after a zone's change of clock keeps its fields.
        const QDateTime june = datetime_from_db(QVariant(QStringLiteral("2026-06-15 08:00:00.250000")), zone);
        EXPECT_EQ(wall_text(june), QStringLiteral("2026-06-15 08:00:00.250")) << name;
        EXPECT_EQ(june.offsetFromUtc(), QDateTime(QDate(2026, 6, 15), QTime(8, 0)).offsetFromUtc()) << name;
    }
}

TEST(StoredDateTime, WritingAndReadingBackKeepsTheValue) {
    ZoneScope warsaw("Europe/Warsaw");
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const QDateTime &dt : {QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0, 1)), QDateTime(QDate(2026, 10, 25), QTime(2, 59, 59, 999)),
                                QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(2027, 1, 1), QTime(0, 0))}) {
        const QString stored = datetime_to_db(dt);
        EXPECT_EQ(datetime_from_db(QVariant(stored), zone), dt) << stored.toStdString();
        EXPECT_EQ(datetime_to_db(datetime_from_db(QVariant(stored), zone)), stored);
    }
}

TEST(StoredDateTime, TextsReadWithinOneReadAreReadAsAlone) {
    std::vector<QDateTime> alone;
    for (const Reading &r : kWarsaw) alone.push_back(datetime_from_db(QVariant(QString::fromLatin1(r.stored))));
    const QDateTime given(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC);
    {
        const SharedDateTimes outer;
        { const SharedDateTimes inner; }  // ends first; the outer one keeps sharing
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < std::size(kWarsaw); ++i) {
                const QDateTime dt = datetime_from_db(QVariant(QString::fromLatin1(kWarsaw[i].stored)));
                EXPECT_EQ(dt, alone[i]) << kWarsaw[i].stored;
                EXPECT_EQ(dt.isValid(), alone[i].isValid()) << kWarsaw[i].stored;
                EXPECT_EQ(wall_text(dt), wall_text(alone[i])) << kWarsaw[i].stored;
                EXPECT_EQ(dt.timeSpec(), alone[i].timeSpec()) << kWarsaw[i].stored;
            }
        }
        EXPECT_EQ(datetime_from_db(QVariant(given)).timeSpec(), Qt::UTC);
        EXPECT_FALSE(datetime_from_db(QVariant()).isValid());
    }
}
