/*
 * Pins the exact text that the shared formatters give for power, voltage, energy, dates, axis
 * labels and durations. The number and date tests share a fixture that puts the process under a
 * German locale first, so a formatter that followed the C library's locale would show up as a
 * wrong mark or month name. Date tests also set the New York time zone and start from UTC
 * instants. Day keys built from plain fields need neither, so they are tested without the fixture.
 */
#include "Models/CachedFormatters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/SessionRecord.h"
#include "Support/NonEnglishLocale.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox {
namespace {

using namespace std::chrono;
namespace CF = CachedFormatters;

// Neither value can be written as digits, so the tables use them to check the fallback for a
// missing reading.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Instants in UTC so the expected New York texts are worked out by hand: EST = UTC-5 in
// winter, EDT = UTC-4 in summer (2024: from 10 March 03:00 local).
WallTime utc(int y, unsigned m, unsigned d, int hour, int minute = 0, int second = 0) {
    // The time of day is added to midnight UTC of the date, so the result doesn't depend on TZ.
    return WallTime(sys_days{year{y} / m / d} + hours(hour) + minutes(minute) + seconds(second));
}

// The actual text is computed while the table is being built, so the locale and time zone must
// already be in place by then.
struct Row {
    std::string actual;
    const char* expected;
};

void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Names the failing row by its expected text, since the rows share one assertion.
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// The process runs in German, where the C library writes 1.234,5: numbers and names must not follow.
class FormattersUnderGermanLocaleTest : public ::testing::Test {
protected:
    // Skipping here also keeps the test body from running, so a machine without the tool reports a
    // skip and not a failure.
    void SetUp() override {
        if (!test::NonEnglishLocale::toolAvailable()) {
            GTEST_SKIP() << test::NonEnglishLocale::kLocaledef
                         << " is missing, so no German locale can be compiled";
        }
        german_.emplace();
        ASSERT_TRUE(german_->active()) << "German locale did not take: " << german_->failure();
    }

    // Optional because the locale is built in SetUp, after the tool check, and not along with the
    // fixture.
    std::optional<test::NonEnglishLocale> german_;
};

// Energy picks its unit and digits from the unrounded value: 9.999 is below 10, so it keeps two
// digits and reads 10.00 Wh, while 10 reads 10.0 Wh. Likewise 999.96 stays in Wh and reads
// 1,000.0. Negative energies fall in the mWh range, and NaN ends up with kWh. Unsigned wattage()
// drops the minus, but wattageCompact() keeps it.
TEST_F(FormattersUnderGermanLocaleTest, NumbersKeepTheEnglishMarksAndRoundHalfToEven) {
    expectRows({
        // The magnitude when unsigned; ties go to the even digit.
        {CF::wattage(12.34, 1, false), "12.3 W"},
        {CF::wattage(-7.5, 0, false), "8 W"},
        {CF::wattage(6.5, 0, false), "6 W"},
        {CF::wattage(-3.25, 1, true), "-3.2 W"},
        {CF::wattage(-7.5, 0, true), "-8 W"},
        {CF::wattage(3, 0, true), "+3 W"},
        {CF::wattage(0, 0, true), "+0 W"},
        // -0.0 and a negative that rounds to zero read as zero.
        {CF::wattage(-0.0, 0, true), "+0 W"},
        {CF::wattage(-0.2, 0, true), "+0 W"},
        {CF::wattage(-0.2, 1, true), "-0.2 W"},
        {CF::wattage(-0.04, 1, false), "0.0 W"},
        // Only 0 and 2 are honoured; anything else writes one digit.
        {CF::wattage(12.34, 3, false), "12.3 W"},
        {CF::wattage(12.34, -1, false), "12.3 W"},
        {CF::wattage(12.34, 2, false), "12.34 W"},
        {CF::wattage(1234.56, 1, false), "1,234.6 W"},
        {CF::wattage(kNaN, 1, true), "0 W"},
        {CF::wattage(kNaN, 1, false), "0 W"},
        {CF::wattageCompact(-2.25, 2, false), "-2.25W"},
        {CF::wattageCompact(5, 0, true), "+5W"},
        {CF::wattageCompact(-0.004, 2, false), "0.00W"},
        {CF::wattageCompact(-0.004, 2, true), "+0.00W"},
        {CF::wattageCompact(-1500, 0, false), "-1,500W"},
        {CF::voltage(12.6), "12.60 V"},
        {CF::voltage(1e6), "1,000,000.00 V"},
        {CF::voltage(kInfinity), "0 V"},
        {CF::energy(0.5), "500 mWh"},
        {CF::energy(-0.0), "0 mWh"},
        {CF::energy(-2), "-2,000 mWh"},
        {CF::energy(1), "1.00 Wh"},
        {CF::energy(9.999), "10.00 Wh"},
        {CF::energy(10), "10.0 Wh"},
        {CF::energy(999.96), "1,000.0 Wh"},
        {CF::energy(1000), "1.00 kWh"},
        {CF::energy(1500), "1.50 kWh"},
        {CF::energy(1234567), "1,234.57 kWh"},
        {CF::energy(kNaN), "0 kWh"},
    });
}

TEST_F(FormattersUnderGermanLocaleTest, SharedNumberFormattersGroupByThousands) {
    struct Case {
        const DecimalFormatter& formatter;
        double value;
        std::optional<std::string> expected;
    } cases[] = {
        {CF::watts0, 0, "0"},
        {CF::watts0, 999, "999"},
        {CF::watts0, 999.5, "1,000"},
        {CF::watts0, 2.5, "2"},
        {CF::watts0, -1234, "-1,234"},
        {CF::watts0, 123456789, "123,456,789"},
        {CF::watts1, 100000.25, "100,000.2"},
        {CF::watts2, 1234567.891, "1,234,567.89"},
        {CF::watts2, -0.001, "0.00"},
        {CF::watts2, 0.125, "0.12"},
        {CF::watts1, kNaN, std::nullopt},
        {CF::watts1, -kInfinity, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.formatter.fractionDigits());
        EXPECT_EQ(c.formatter.string(c.value), c.expected);
    }
}

TEST_F(FormattersUnderGermanLocaleTest, DatesAxisLabelsAndDurations) {
    // Month and weekday names stay English; the clock follows the locale's 24 hours.
    test::ScopedTimeZone newYork("America/New_York");
    // The weekday label cuts the minutes off instead of rounding: 23:59 gives 23:00. 04:59 UTC on
    // 5 January is still the 4th in New York, so the day, weekday and key all step back. 07:00 UTC
    // on 10 March 2024 is the instant when clocks jump from 02:00 to 03:00.
    struct Case {
        WallTime date;
        const char* monthDay;
        const char* weekdayHour;
        const char* clockTime;
        const char* dayKey;
    } cases[] = {
        {utc(2025, 1, 6, 20, 5), "Jan 6", "Mon 15:00", "15:05", "2025-01-06"},
        {utc(2025, 1, 5, 5, 0), "Jan 5", "Sun 00:00", "00:00", "2025-01-05"},
        {utc(2025, 1, 5, 4, 59), "Jan 4", "Sat 23:00", "23:59", "2025-01-04"},
        {utc(2024, 7, 4, 16, 30), "Jul 4", "Thu 12:00", "12:30", "2024-07-04"},
        {utc(2024, 12, 31, 14, 0), "Dec 31", "Tue 09:00", "09:00", "2024-12-31"},
        {utc(2024, 3, 10, 7, 0), "Mar 10", "Sun 03:00", "03:00", "2024-03-10"},
        {utc(2025, 2, 5, 17, 0), "Feb 5", "Wed 12:00", "12:00", "2025-02-05"},
        {utc(2025, 5, 16, 23, 45), "May 16", "Fri 19:00", "19:45", "2025-05-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dayKey);
        EXPECT_EQ(CF::monthDay(c.date), c.monthDay);
        EXPECT_EQ(CF::weekdayHour(c.date), c.weekdayHour);
        EXPECT_EQ(CF::clockTime(c.date), c.clockTime);
        EXPECT_EQ(CF::dayKey(c.date), c.dayKey);
    }

    // The second argument chooses the form: above 172800 the date, above 21600 the weekday and
    // hour, otherwise the clock time. Both limits are exclusive, so a value equal to one takes the
    // finer form, and NaN ends with the clock time.
    const WallTime monday = utc(2025, 1, 6, 20, 5);
    expectRows({
        {CF::axisLabel(monday, 1e9), "Jan 6"},
        {CF::axisLabel(monday, 172800.5), "Jan 6"},
        {CF::axisLabel(monday, 172800), "Mon 15:00"},
        {CF::axisLabel(monday, 21600.5), "Mon 15:00"},
        {CF::axisLabel(monday, 21600), "15:05"},
        {CF::axisLabel(monday, 0), "15:05"},
        {CF::axisLabel(monday, kNaN), "15:05"},
    });

    const WallTime start = utc(2025, 1, 6, 12, 0);
    // Durations are cut to whole minutes, so 59 seconds read 0m and 7530 seconds read 2h 5m. Hours
    // appear from 3600 seconds on and don't roll over into days: 25 hours stay 25h 0m.
    const auto session = [&](int secondsLong) {
        SessionRecord record;
        record.startTime = start;
        record.endTime = start + seconds(secondsLong);
        return record.durationText();
    };
    expectRows({
        {session(0), "0m"},
        {session(59), "0m"},
        {session(45 * 60), "45m"},
        {session(3599), "59m"},
        {session(3600), "1h 0m"},
        {session(2 * 3600 + 5 * 60 + 30), "2h 5m"},
        {session(25 * 3600), "25h 0m"},
    });
}

// The day key from fields is written digit by digit: zero-padded like "%04d-%02d-%02d", and a
// year beyond four digits or before year 0 is written whole.
TEST(DayKeyTest, FieldsArePaddedToTheirWidth) {
    // The minus sign takes one of the four places of the year, so -1 becomes -001.
    const auto key = [](int y, int m, int d) { return CF::dayKey(LocalDateTime{y, m, d}); };
    expectRows({
        {key(2025, 1, 5), "2025-01-05"},
        {key(1999, 12, 31), "1999-12-31"},
        {key(1970, 10, 10), "1970-10-10"},
        {key(5, 1, 2), "0005-01-02"},
        {key(0, 1, 1), "0000-01-01"},
        {key(10000, 1, 1), "10000-01-01"},
        {key(-1, 1, 1), "-001-01-01"},
    });
}

}  // namespace
}  // namespace pelmox
