/*
 * Pins the scoring formulas with hand-built sessions and days, without a database. Four scores
 * fall back to 75 when there is too little to judge. The total weighs charge depth with 30
 * percent, temperature and high charge with 25 each and the cycle pattern with 20, and
 * scoreToGrade turns it into a letter; the confidence text stands beside the grade and is not part
 * of the total. The last test checks adding days on the local calendar when the clocks change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Models/History/HabitGradeSnapshot.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendarDays.h"
#include "Services/Insights/HabitScoring.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox {
namespace {

constexpr double kScoringNow = 1717156800;  // 2024-05-31T12:00:00Z

WallTime scoredAt(double seconds) { return *dateFromUnixSeconds(seconds); }

// Length and covered time are separate: seconds sets the weight in the depth and high-charge
// scores, while collected and missing feed the confidence.
SessionRecord session(double startPct, double endPct, bool isCharging, double seconds = 3600,
                      HistoricalValueQuality quality = HistoricalValueQuality::measured,
                      double confidence = 1, double collected = 3600, double missing = 0) {
    SessionRecord record;
    record.startTime = scoredAt(kScoringNow - 86400);
    record.endTime = scoredAt(kScoringNow - 86400 + seconds);
    record.startPct = startPct;
    record.endPct = endPct;
    record.isCharging = isCharging;
    record.quality = quality;
    record.confidence = confidence;
    record.collectedDuration = collected;
    record.missingDuration = missing;
    return record;
}

DailyBatteryMetric day(int daysAgo, std::optional<double> temperature,
                       HistoricalValueQuality quality = HistoricalValueQuality::measured) {
    DailyBatteryMetric metric;
    metric.dayStart = scoredAt(kScoringNow - 12 * 3600 - daysAgo * 86400.0);  // midnight UTC
    metric.averageTemperature_C = temperature;
    metric.quality = quality;
    metric.healthPct = 95;
    metric.designCapacity_mAh = 5000;
    return metric;
}

class HabitScoringTest : public ::testing::Test {
    test::ScopedTimeZone zone_{"UTC"};
};

TEST_F(HabitScoringTest, NoDataGivesTheNeutralGrade) {
    const auto result = HabitScoring::calculate({}, {}, scoredAt(kScoringNow));
    EXPECT_EQ(result.grade, "B");
    const std::map<std::string, std::string> expected{
        {"Charge Depth", "75/100"},
        {"Temperature", "75/100"},
        {"High SoC Exposure", "75/100"},
        {"Cycle Pattern", "75/100"},
        {"Data Confidence", "0% \u00B7 0 temp days"},
    };
    EXPECT_EQ(result.factors, expected);
}

TEST_F(HabitScoringTest, SessionScoresAreWeightedByMinutesWithAOneMinuteFloor) {
    struct Case {
        const char* name;
        std::vector<SessionRecord> sessions;
        double depth;
        double highSoc;
    };
    // The high-charge score looks at the upper end whichever way the session runs: 50 to 100 and
    // 100 to 50 both give 0. Down from 80 gives the full 100, while charging to 85 gives 75.
    const Case cases[] = {
        {"10 to 95", {session(10, 95, true)}, 40, 25},
        {"20 to 85", {session(20, 85, true)}, 100, 75},
        {"charge to 100", {session(50, 100, true)}, 55, 0},
        {"discharge from 100", {session(100, 50, false)}, 55, 0},
        {"discharge from 80", {session(80, 30, false)}, 100, 100},
        {"deep discharge", {session(60, 0, false)}, 40, 100},
        // An hour at 100 and half a minute at 40: the short one weighs one minute.
        {"short session", {session(20, 85, true, 3600), session(10, 95, true, 30)}, (100 * 60 + 40) / 61.0,
         (75 * 60 + 25) / 61.0},
        {"30 s equals 60 s", {session(10, 95, true, 60), session(20, 80, false, 30)}, 70, 62.5},
    };
    // In the last case both sessions weigh one minute: (40 + 100) / 2 = 70 for depth and (25 +
    // 100) / 2 = 62.5 for high charge.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(HabitScoring::chargeDepthScore(row.sessions), row.depth, 1e-9);
        EXPECT_NEAR(HabitScoring::highSocScore(row.sessions), row.highSoc, 1e-9);
    }
}

TEST_F(HabitScoringTest, CyclePatternTakesTheWorseOfSwingAndMiddle) {
    struct Case {
        const char* name;
        std::vector<SessionRecord> sessions;
        double expected;
    };
    // The lower of the two scores counts. 80 to 90 and back has a swing of 10, so its 80 comes
    // from the middle at 85; 5 to 95 and back sits around 50, so its 25 comes from the swing of
    // 90. One session alone gives the neutral 75 whatever its swing: a lone 20 to 80 gets 75 in
    // the test of the factor texts, but 100 here as a pair.
    const Case cases[] = {
        {"one session", {session(15, 85, true)}, 75},
        {"swing 70 around 50", {session(15, 85, true), session(85, 15, false)}, 75},
        {"middle 85", {session(80, 90, true), session(90, 80, false)}, 80},
        {"swing 60", {session(20, 80, true), session(80, 20, false)}, 100},
        {"swing 90", {session(5, 95, true), session(95, 5, false)}, 25},
        {"swing 100", {session(0, 100, true), session(100, 0, false)}, 0},
        {"middle 5", {session(0, 10, true), session(10, 0, false)}, 70},
        {"middle 100", {session(100, 100, false), session(100, 100, false)}, 20},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(HabitScoring::cycleFrequencyScore(row.sessions), row.expected, 1e-9);
    }
}

TEST_F(HabitScoringTest, TemperatureScoreFromTheLastThirtyDays) {
    struct Case {
        const char* name;
        std::vector<DailyBatteryMetric> days;
        double expected;
    };
    // From 45 to 55 degrees the expected scores fall by 4 per degree, from 55 to 65 by 6. The
    // temperatures are averaged before they are scored: 40 and 60 give 50 and so 80, whereas 60
    // alone scores 30 and the mean of two scores could not exceed 65.
    const Case cases[] = {
        {"45", {day(1, 45)}, 100},
        {"50", {day(1, 50)}, 80},
        {"55", {day(1, 55)}, 60},
        {"60", {day(1, 60)}, 30},
        {"65", {day(1, 65)}, 0},
        {"70", {day(1, 70)}, 0},
        {"mean of 40 and 60", {day(1, 40), day(2, 60)}, 80},
        {"rejected day left out", {day(1, 50), day(2, 90, HistoricalValueQuality::rejected)}, 80},
        {"day without temperature left out", {day(1, 50), day(2, std::nullopt)}, 80},
        {"window start counts", {day(30, 50)}, 80},
        {"older day left out", {day(31, 90), day(3, 50)}, 80},
        {"nothing usable", {day(31, 50), day(2, std::nullopt)}, 75},
    };
    // The day 30 days back begins at midnight on May 1st, 30 and a half days before the noon used
    // as now, and still counts, so the window starts with a whole calendar day.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(HabitScoring::temperatureScore(row.days, scoredAt(kScoringNow)), row.expected, 1e-9);
    }
}

TEST_F(HabitScoringTest, ConfidenceCombinesDayCoverageAndSessionQuality) {
    std::vector<DailyBatteryMetric> days;
    for (int i = 0; i < 15; ++i) days.push_back(day(i, 30));
    days.push_back(day(40, 30));  // outside the window
    days.push_back(day(16, 30, HistoricalValueQuality::rejected));
    // The rejected session is left out of the average rather than counted as 0: dividing by 4
    // instead of 3 would give 34%.
    const std::vector sessions{
        // min(0.5, 90/100) = 0.5
        session(20, 80, true, 3600, HistoricalValueQuality::measured, 0.5, 90, 10),
        // legacy weighs a quarter: min(1, 1) × 0.25
        session(20, 80, true, 3600, HistoricalValueQuality::legacy, 1, 100, 0),
        // no covered time: ratio 0
        session(20, 80, true, 3600, HistoricalValueQuality::estimated, 1, 0, 0),
        session(20, 80, true, 3600, HistoricalValueQuality::rejected, 1, 100, 0),
    };
    // coverage 15/30 = 0.5; quality (0.5 + 0.25 + 0) / 3 = 0.25; (0.5 + 0.25) × 50 = 37.5 → 38.
    EXPECT_EQ(HabitScoring::confidenceText(sessions, days, scoredAt(kScoringNow)), "38% \u00B7 15 temp days");
    // Without sessions the quality part is 0, and the day coverage alone gives 0.5 × 50 = 25.
    EXPECT_EQ(HabitScoring::confidenceText({}, days, scoredAt(kScoringNow)), "25% \u00B7 15 temp days");
}

TEST_F(HabitScoringTest, FactorTextsTruncateAndTheGradeUsesTheWeightedTotal) {
    // 45.0025 °C scores 99.99.
    const std::vector sessions{session(20, 80, false)};
    // The text cuts 99.99 down to 99, but the total takes the unrounded score. Rounded to 100 it
    // would add 25 instead of 24.9975, and the total of 95 would be an A+.
    const std::vector days{day(1, 45.0025)};
    const auto result = HabitScoring::calculate(sessions, days, scoredAt(kScoringNow));
    EXPECT_EQ(result.factors.at("Temperature"), "99/100");
    EXPECT_EQ(result.factors.at("Charge Depth"), "100/100");
    EXPECT_EQ(result.factors.at("High SoC Exposure"), "100/100");
    EXPECT_EQ(result.factors.at("Cycle Pattern"), "75/100");
    // 30 + 24.9975 + 25 + 15 = 94.9975
    EXPECT_EQ(result.grade, "A");
}

TEST_F(HabitScoringTest, GradeBoundariesFallInTheHigherLetter) {
    struct Case {
        double total;
        const char* grade;
    };
    // A boundary is the lowest total of its letter, so 95 is an A+ and 94.99 an A. Totals above
    // 100 and NaN end at F, not at the top letter.
    const Case cases[] = {
        {100, "A+"},  {95, "A+"},   {94.99, "A"}, {90, "A"},  {89.99, "A-"}, {85, "A-"}, {80, "B+"},
        {75, "B"},    {70, "B-"},   {65, "C+"},   {60, "C"},  {55, "C-"},    {50, "D+"}, {45, "D"},
        {40, "D-"},   {39.99, "F"}, {0, "F"},     {-5, "F"},  {100.01, "F"},
        {std::numeric_limits<double>::quiet_NaN(), "F"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(HabitScoring::scoreToGrade(row.total), row.grade);
        EXPECT_EQ(HabitGradeSnapshot::index(row.grade),
                  std::find(HabitGradeSnapshot::ladder.begin(), HabitGradeSnapshot::ladder.end(), row.grade) -
                      HabitGradeSnapshot::ladder.begin());
    }
    EXPECT_EQ(HabitGradeSnapshot::index("A+"), 12);
    EXPECT_EQ(HabitGradeSnapshot::index("B"), 8);
    // An unknown letter gets index 0 instead of an error, and the match is exact: a lower-case a+
    // is unknown.
    EXPECT_EQ((HabitGradeSnapshot{scoredAt(kScoringNow), "Z", {}}.gradeIndex()), 0);
    EXPECT_EQ((HabitGradeSnapshot{scoredAt(kScoringNow), "a+", {}}.gradeIndex()), 0);
}

TEST(LocalCalendarDaysTest, AddingDaysKeepsTheLocalTimeAcrossClockChanges) {
    test::ScopedTimeZone zone("Europe/Berlin");
    // 2024-03-30T12:00:00+01:00; the clocks go forward the next night.
    const WallTime noon = scoredAt(1711796400);
    EXPECT_EQ(secondsBetween(noon, *LocalCalendar::addingDays(noon, 1)), 23 * 3600);
    EXPECT_EQ(secondsBetween(noon, *LocalCalendar::addingDays(noon, -1)), -24 * 3600);
    // 365 days on is 2025-03-30, where the clocks went forward that same morning, so noon comes
    // one hour sooner than 365 × 24 hours.
    EXPECT_EQ(secondsBetween(noon, *LocalCalendar::addingDays(noon, 365)), 365 * 86400.0 - 3600);
    const WallTime fraction = noon + std::chrono::milliseconds(250);
    EXPECT_EQ(*LocalCalendar::addingDays(fraction, 0), fraction);
}

}  // namespace
}  // namespace pelmox
