/*
 * Checks the scoring service from stored rows to the finished grade: the tests insert sessions and
 * days into the seeded database, and calculateScore reads them through the store and returns a
 * letter with its factor texts. What counts depends on the clock given to the service, since the
 * daily metrics come from a window that moves with it. An empty database is a valid input and
 * gives the neutral grade.
 */
#include <gtest/gtest.h>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Models/UUID.h"
#include "Services/Insights/HabitScoringService.h"
#include "Support/ScopedTimeZone.h"
#include "Support/SeededHome.h"

namespace pelmox {
namespace {

using test::insertRow;

constexpr double kServiceNow = 1717156800;  // 2024-05-31T12:00:00Z

class HabitScoringServiceTest : public ::testing::Test {
protected:
    // An hour of measured data with full confidence and nothing missing, so session quality is 1
    // and adds its full half to Data Confidence.
    void addSession(double start, double startPct, double endPct, bool charging) {
        insertRow(*home.seed, "sessions",
                  {{"id", UUID::random().uuidString()},
                   {"start_time", start},
                   {"end_time", start + 3600},
                   {"start_pct", startPct},
                   {"end_pct", endPct},
                   {"is_charging", std::int64_t{charging ? 1 : 0}},
                   {"mode", std::string(charging ? "charging" : "battery")},
                   {"collected_duration_s", 3600.0},
                   {"missing_duration_s", 0.0},
                   {"quality", std::string("measured")},
                   {"confidence", 1.0}});
    }
    void addDay(int daysAgo, double temperature, bool withHealth = true) {
        // Going back 12 hours from noon gives midnight UTC, so day_start and day_key name the same
        // day in the fixture's zone.
        const double start = kServiceNow - 12 * 3600 - daysAgo * 86400.0;
        insertRow(*home.seed, "daily_battery_metrics",
                  {{"day_key", CachedFormatters::dayKey(*dateFromUnixSeconds(start))},
                   {"day_start", start},
                   {"health_pct", withHealth ? test::SqlValue(95.0) : test::SqlValue(nullptr)},
                   {"design_capacity_mah", 5000.0},
                   {"avg_temperature_c", temperature},
                   {"quality", std::string("measured")}});
    }

    test::ScopedTimeZone zone_{"UTC"};
    test::SeededHome home;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(*dateFromUnixSeconds(kServiceNow));
    HabitScoringService service{home.store, clock};
};

TEST_F(HabitScoringServiceTest, EmptyHistoryGivesTheNeutralGrade) {
    const auto result = service.calculateScore();
    EXPECT_EQ(result.grade, "B");
    EXPECT_EQ(result.factors.at("Charge Depth"), "75/100");
    EXPECT_EQ(result.factors.at("Temperature"), "75/100");
    EXPECT_EQ(result.factors.at("High SoC Exposure"), "75/100");
    EXPECT_EQ(result.factors.at("Cycle Pattern"), "75/100");
    EXPECT_EQ(result.factors.at("Data Confidence"), "0% \u00B7 0 temp days");
}

TEST_F(HabitScoringServiceTest, ScoresTheLastHundredSessionsAndTheDailyMetrics) {
    // The oldest session is as bad as it gets; the hundred after it are gentle.
    addSession(kServiceNow - 200 * 3600, 0, 100, true);
    // These start 150 to 51 hours ago, one per hour. With the first session they make 101, and if
    // that one were scored too, Charge Depth would fall below 100.
    for (int i = 0; i < 100; ++i) addSession(kServiceNow - (150 - i) * 3600.0, 80, 20, false);
    for (int day = 1; day <= 3; ++day) addDay(day, 50);
    // Counted in, it would raise the mean from 50 to 60 degrees, for a Temperature of 30/100 and 4
    // temp days.
    addDay(4, 90, /*withHealth=*/false);  // not a daily metric the history returns

    const auto result = service.calculateScore();
    EXPECT_EQ(result.factors.at("Charge Depth"), "100/100");
    EXPECT_EQ(result.factors.at("High SoC Exposure"), "100/100");
    EXPECT_EQ(result.factors.at("Cycle Pattern"), "100/100");
    EXPECT_EQ(result.factors.at("Temperature"), "80/100");
    // coverage 3/30, session quality 1: (0.1 + 1) × 50 = 55
    EXPECT_EQ(result.factors.at("Data Confidence"), "55% \u00B7 3 temp days");
    // 30 + 20 + 25 + 20
    EXPECT_EQ(result.grade, "A+");

    // A month later the days have left the window.
    clock->setWallTime(*dateFromUnixSeconds(kServiceNow + 40 * 86400.0));
    // No usable day is left, so Temperature goes back to its neutral 75 instead of failing or
    // scoring 0.
    EXPECT_EQ(service.calculateScore().factors.at("Temperature"), "75/100");
}

}  // namespace
}  // namespace pelmox
