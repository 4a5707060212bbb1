#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "Models/CachedFormatters.h"
#include "Models/History/SessionRecord.h"
#include "Models/LocalCalendar.h"
#include "Support/NonEnglishLocale.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox {
namespace {

using namespace std::chrono;

// Instants are written in UTC so that the expected local texts are worked out by hand, not by
// the code under test. New York: EST = UTC-5, EDT = UTC-4; summer time 2024 ran from
// 10 March 02:00 (clocks to 03:00) to 3 November 02:00 (clocks back to 01:00).
WallTime utc(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    return WallTime(sys_days{year{y} / m / d} + hours(hour) + minutes(minute));
}

class LocalCalendarTest : public ::testing::Test {
  protected:
    test::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(LocalCalendarTest, ClockAndMonthDayTexts) {
    struct Case {
        WallTime date;
        const char* clock;
        const char* monthDay;
    } cases[] = {
        {utc(2024, 6, 12, 4, 5), "12:05 AM", "Jun 12"},
        {utc(2024, 6, 12, 15, 59), "11:59 AM", "Jun 12"},
        {utc(2024, 6, 12, 16, 0), "12:00 PM", "Jun 12"},
        {utc(2024, 6, 12, 17, 7), "1:07 PM", "Jun 12"},
        {utc(2025, 1, 1, 4, 59), "11:59 PM", "Dec 31"},  // still the old year locally
        {utc(2025, 1, 1, 5, 0), "12:00 AM", "Jan 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        EXPECT_EQ(CachedFormatters::clockTime(c.date), c.clock);
        EXPECT_EQ(CachedFormatters::monthDay(c.date), c.monthDay);
    }
}

// A locale that writes the time of day with 24 hours gets it so in every chart and list; the C
// locale, which states no choice, keeps the 12-hour texts above.
TEST_F(LocalCalendarTest, TheTimeOfDayFollowsA24HourLocale) {
    if (!test::NonEnglishLocale::toolAvailable()) GTEST_SKIP() << "localedef is not installed";
    EXPECT_FALSE(CachedFormatters::localeUses24HourClock());
    const test::NonEnglishLocale german;
    ASSERT_TRUE(german.active()) << german.failure();
    EXPECT_TRUE(CachedFormatters::localeUses24HourClock());
    EXPECT_EQ(CachedFormatters::clockTime(utc(2024, 6, 12, 4, 5)), "00:05");
    EXPECT_EQ(CachedFormatters::clockTime(utc(2024, 6, 12, 17, 7)), "13:07");
    EXPECT_EQ(CachedFormatters::weekdayHour(utc(2024, 6, 12, 19, 0)), "Wed 15:00");
    EXPECT_EQ(CachedFormatters::monthDay(utc(2024, 6, 12, 19, 0)), "Jun 12") << "names stay English";
}

TEST_F(LocalCalendarTest, DayKeysFollowTheLocalZoneAcrossClockChanges) {
    struct Case {
        WallTime date;
        const char* key;
    } cases[] = {
        {utc(2024, 3, 10, 4, 59), "2024-03-09"},  // 23:59 EST
        {utc(2024, 3, 10, 5, 0), "2024-03-10"},   // 00:00 EST
        {utc(2024, 3, 10, 6, 59), "2024-03-10"},  // 01:59 EST
        {utc(2024, 3, 10, 7, 0), "2024-03-10"},   // 03:00 EDT
        {utc(2024, 3, 11, 3, 59), "2024-03-10"},  // 23:59 EDT
        {utc(2024, 3, 11, 4, 0), "2024-03-11"},   // 00:00 EDT
        {utc(2024, 11, 3, 3, 59), "2024-11-02"},  // 23:59 EDT
        {utc(2024, 11, 3, 5, 30), "2024-11-03"},  // 01:30 EDT
        {utc(2024, 11, 3, 6, 30), "2024-11-03"},  // 01:30 EST, the repeated hour
        {utc(2024, 11, 4, 4, 59), "2024-11-03"},  // 23:59 EST
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CachedFormatters::dayKey(c.date), c.key);
    }
    test::ScopedTimeZone utcZone("UTC");
    EXPECT_EQ(CachedFormatters::dayKey(utc(2024, 3, 11, 3, 59)), "2024-03-11");
}

TEST_F(LocalCalendarTest, DaysAroundClockChangesLast23And25Hours) {
    const WallTime springDay = LocalCalendar::startOfDay(utc(2024, 3, 10, 16));
    const WallTime springNext = LocalCalendar::startOfDay(utc(2024, 3, 11, 16));
    EXPECT_EQ(springDay, utc(2024, 3, 10, 5));
    EXPECT_EQ(springNext - springDay, hours(23));

    const WallTime autumnDay = LocalCalendar::startOfDay(utc(2024, 11, 3, 17));
    const WallTime autumnNext = LocalCalendar::startOfDay(utc(2024, 11, 4, 17));
    EXPECT_EQ(autumnDay, utc(2024, 11, 3, 4));
    EXPECT_EQ(autumnNext - autumnDay, hours(25));
    EXPECT_EQ(LocalCalendar::startOfDay(autumnDay), autumnDay);

    // São Paulo skipped 4 November 2018 00:00-01:00: the day starts at 01:00 (UTC-2).
    test::ScopedTimeZone saoPaulo("America/Sao_Paulo");
    EXPECT_EQ(LocalCalendar::startOfDay(utc(2018, 11, 4, 14)), utc(2018, 11, 4, 3));
    EXPECT_EQ(CachedFormatters::dayKey(utc(2018, 11, 4, 3)), "2018-11-04");
}

// The day's start found without mktime() must be the one mktime() gives, including on the days
// whose midnight a clock change skips or repeats (Santiago and Havana change at midnight, Lord
// Howe by half an hour, Tehran and Sao Paulo in years past).
TEST_F(LocalCalendarTest, StartOfDayAgreesWithMktimeThroughClockChanges) {
    const auto mktimeMidnight = [](WallTime date) {
        const LocalDateTime local = LocalCalendar::fields(date);
        std::tm midnight{};
        midnight.tm_year = local.year - 1900;
        midnight.tm_mon = local.month - 1;
        midnight.tm_mday = local.day;
        midnight.tm_isdst = -1;
        return WallTime(seconds(std::mktime(&midnight)));
    };
    for (const char* name : {"America/New_York", "America/Santiago", "America/Havana", "Australia/Lord_Howe",
                             "Asia/Tehran", "America/Sao_Paulo", "UTC"}) {
        test::ScopedTimeZone zone(name);
        int mismatches = 0;
        for (WallTime date = utc(2017, 1, 1, 0); date < utc(2025, 1, 1, 0) && mismatches < 3; date += minutes(97)) {
            const WallTime expected = mktimeMidnight(date);
            if (LocalCalendar::startOfDay(date) == expected) continue;
            ++mismatches;
            ADD_FAILURE() << name << ": " << date.time_since_epoch().count() << " starts at "
                          << LocalCalendar::startOfDay(date).time_since_epoch().count() << ", mktime says "
                          << expected.time_since_epoch().count();
        }
    }
}

TEST_F(LocalCalendarTest, SessionTimeRangeNamesTheLocalDays) {
    struct Case {
        const char* name;
        WallTime start;
        WallTime end;
        WallTime now;
        const char* text;
    } cases[] = {
        // "now" is already the next day in UTC.
        {"today", utc(2024, 6, 12, 18, 5), utc(2024, 6, 12, 19, 40), utc(2024, 6, 13, 0),
         "Today, 2:05 PM \u2192 3:40 PM"},
        {"over midnight", utc(2024, 6, 12, 3, 20), utc(2024, 6, 12, 5, 10), utc(2024, 6, 12, 13),
         "Yesterday 11:20 PM \u2192 Today 1:10 AM"},
        {"three days ago", utc(2024, 3, 4, 15), utc(2024, 3, 4, 16, 30), utc(2024, 3, 7, 17),
         "Mar 4, 10:00 AM \u2192 11:30 AM"},
        // Midnight of today minus 24 h lands on 9 March: days are calendar days, not 86400 s.
        {"yesterday was 23 h long", utc(2024, 3, 10, 5, 30), utc(2024, 3, 10, 6),
         utc(2024, 3, 11, 14), "Yesterday, 12:30 AM \u2192 1:00 AM"},
        {"across spring forward", utc(2024, 3, 10, 6, 50), utc(2024, 3, 10, 7, 10),
         utc(2024, 3, 10, 16), "Today, 1:50 AM \u2192 3:10 AM"},
        {"across fall back", utc(2024, 11, 3, 5, 30), utc(2024, 11, 3, 6, 15),
         utc(2024, 11, 4, 5, 30), "Yesterday, 1:30 AM \u2192 1:15 AM"},
        {"several days", utc(2024, 6, 9, 2), utc(2024, 6, 10, 12), utc(2024, 6, 12, 16),
         "Jun 8 10:00 PM \u2192 Jun 10 8:00 AM"},
        {"start never Today", utc(2024, 6, 13, 3), utc(2024, 6, 13, 4, 30), utc(2024, 6, 13, 3, 30),
         "Jun 12 11:00 PM \u2192 Jun 13 12:30 AM"},
        {"end never Yesterday", utc(2024, 6, 10, 3), utc(2024, 6, 10, 5), utc(2024, 6, 11, 16),
         "Jun 9 11:00 PM \u2192 Jun 10 1:00 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecord session;
        session.startTime = c.start;
        session.endTime = c.end;
        EXPECT_EQ(session.timeRangeText(c.now), c.text);
    }
}

}  // namespace
}  // namespace pelmox
