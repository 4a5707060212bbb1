/*
 * Checks how SessionsPresenter turns stored power sessions into popover rows: icon, colour, texts,
 * a quality label and a sentence for screen readers. The session helper builds records that share
 * a start time and coverage, so a test varies just mode, length, percentages and energy. One test
 * walks through the modes, one covers the quality label and the spoken sentence, and the last
 * covers which records become rows and in what order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Support/ScopedTimeZone.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/SessionsPresenter.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// 2026-01-01 at `hour` UTC.
WallTime atHour(int hour) { return VirtualClock::defaultWallStart() + std::chrono::hours(hour); }

// isCharging follows the mode here, so a legacy record starts out as not charging; a test that
// needs a charging one has to set the flag afterwards.
SessionRecord session(PowerSessionMode mode, std::chrono::minutes length, double from, double to,
                      double averageW, double energyWh) {
    SessionRecord record;
    record.id = UUID::random();
    record.startTime = atHour(14);
    record.endTime = record.startTime + length;
    record.startPct = from;
    record.endPct = to;
    record.isCharging = mode == PowerSessionMode::charging;
    record.avgWattage = averageW;
    record.totalWh = energyWh;
    record.mode = mode;
    record.quality = HistoricalValueQuality::measured;
    // 3480 s collected and 420 s missing make 3900 s, and 3480 / 3900 is 0.892, the 89% coverage
    // the tests expect. These figures stay fixed whatever length is passed.
    record.collectedDuration = 3480;
    record.missingDuration = 420;
    record.confidence = 3480.0 / 3900;
    return record;
}

TEST(SessionsPresenterTest, RowTexts) {
    test::ScopedTimeZone utc("UTC");
    using Mode = PowerSessionMode;
    struct Case {
        SessionRecord record;
        std::string icon;
        Color color;
        std::string label;
        std::string duration;
        std::string percentages;
        std::string average;
        std::string energy;
    };
    // A legacy session takes its label from isCharging. The flag changes the label alone: icon and
    // colour are the same as for the legacy battery session below.
    SessionRecord legacyCharging = session(Mode::legacy, 30min, 60, 70, 12, 5);
    legacyCharging.isCharging = true;
    // The average loses its sign and the energy keeps it: -7.26 W reads 7.3W, while -38.951 Wh
    // reads -38.95 Wh. Percentages round to whole numbers, 96.4 to 96 and 40.6 to 41. Hours are
    // left out below one hour, so 45 minutes is 45m and 190 minutes is 3h 10m.
    const Case cases[] = {
        {session(Mode::charging, 65min, 20, 80, 31.44, 42.6), "\u2191", ThemeColors::blue(),
         "Charging", "\u00B7 1h 5m", "20% \u2192 80%", "battery avg 31.4W", "42.60 Wh"},
        {session(Mode::battery, 190min, 96.4, 40.6, -7.26, -38.951), "\u2193",
         ThemeColors::orange(), "On battery", "\u00B7 3h 10m", "96% \u2192 41%",
         "battery avg 7.3W", "-38.95 Wh"},
        {session(Mode::holding, 45min, 80, 80, 0.2, 0.15), "=", ThemeColors::green(), "Holding",
         "\u00B7 45m", "80% \u2192 80%", "battery avg 0.2W", "0.15 Wh"},
        {session(Mode::supplementing, 5min, 50, 49, -3, -0.2), "\u2193", ThemeColors::orange(),
         "Supplementing", "\u00B7 5m", "50% \u2192 49%", "battery avg 3.0W", "-0.20 Wh"},
        {session(Mode::forceDischarge, 20min, 90, 80, -12, -6), "\u2193", ThemeColors::orange(),
         "Force discharge", "\u00B7 20m", "90% \u2192 80%", "battery avg 12.0W", "-6.00 Wh"},
        {legacyCharging, "\u2193", ThemeColors::orange(), "Charging (legacy)", "\u00B7 30m",
         "60% \u2192 70%", "battery avg 12.0W", "5.00 Wh"},
        {session(Mode::legacy, 30min, 70, 60, -12, -5), "\u2193", ThemeColors::orange(),
         "On battery (legacy)", "\u00B7 30m", "70% \u2192 60%", "battery avg 12.0W", "-5.00 Wh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto row = SessionsPresenter::row(c.record, atHour(20));
        EXPECT_EQ(row.icon, c.icon);
        EXPECT_EQ(row.iconColor, c.color);
        EXPECT_EQ(row.modeLabel, c.label);
        EXPECT_EQ(row.duration, c.duration);
        EXPECT_EQ(row.percentages, c.percentages);
        EXPECT_EQ(row.average, c.average);
        EXPECT_EQ(row.energy, c.energy);
        EXPECT_EQ(row.quality, "Measured \u00B7 89% coverage");
    }
}

TEST(SessionsPresenterTest, QualityAndScreenReaderSentence) {
    test::ScopedTimeZone utc("UTC");
    // The negative average checks that the spoken sentence drops the sign as well, giving 31.4
    // watts.
    SessionRecord record = session(PowerSessionMode::charging, 65min, 20, 80, -31.44, 42.6);
    const auto row = SessionsPresenter::row(record, atHour(20));
    EXPECT_EQ(row.timeRange, record.timeRangeText(atHour(20)));
    EXPECT_EQ(row.accessibilityLabel,
              "Charging session, " + row.timeRange +
                  ", 1h 5m, from 20 percent to 80 percent, 42.60 battery watt hours, average "
                  "31.4 watts, Measured \u00B7 89% coverage");

    // confidence still holds 3480 / 3900 here, yet the label must not turn it into a coverage
    // figure.
    record.collectedDuration = 0;
    record.missingDuration = 0;
    record.quality = HistoricalValueQuality::unavailable;
    EXPECT_EQ(SessionsPresenter::qualityLabel(record), "Unavailable") << "no coverage figure";
}

TEST(SessionsPresenterTest, AtMostTheFirstThreeInTheGivenOrder) {
    EXPECT_TRUE(SessionsPresenter::rows({}).empty());
    std::vector<SessionRecord> five;
    for (int index = 0; index < 5; ++index) {
        // The start percentage tells the records apart: 90, 89, 88, 87, 86. Rows 0 and 2 reading
        // 90% and 88% show that the input order is kept and the last two are dropped.
        five.push_back(session(PowerSessionMode::battery, 10min, 90 - index, 80, -5, -1));
    }
    const auto rows = SessionsPresenter::rows(five, atHour(20));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].percentages, "90% \u2192 80%");
    EXPECT_EQ(rows[2].percentages, "88% \u2192 80%");
}

}  // namespace
}  // namespace pelmox
