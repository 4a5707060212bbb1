/*
 * Checks how stored power samples become grams of CO2 for one local day. Consumption of a single
 * sample is tested first, without a database. The fixture tests then insert rows into
 * power_samples and ask for the day's total, which averages neighbouring samples, multiplies by
 * the seconds between them and scales the energy by a factor for the region. The fixture's service
 * keeps its integrated energy between calls, so the order of inserts and queries matters. The time
 * zone is pinned because it decides where the day begins.
 */
#include <gtest/gtest.h>

#include "Models/History/UnixTime.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Support/ScopedTimeZone.h"
#include "Support/SeededHome.h"

namespace pelmox {
namespace {

using test::insertRow;

constexpr double kMidnight = 1714521600;  // 2024-05-01T00:00:00Z
// Samples a few minutes before noon stay well inside the same UTC day.
constexpr double kNoon = kMidnight + 43200;

// The result is dereferenced unchecked, so the seconds must be convertible.
WallTime at(double seconds) { return *dateFromUnixSeconds(seconds); }

// Positive wattage charges the battery and negative drains it. On external power, consumption is
// input minus wattage, 30 - (-5) = 35 W; on battery it is the negated wattage. Both stop at 0.
TEST(CarbonConsumptionTest, ConsumptionOfOneSample) {
    struct Case {
        const char* name;
        double wattage;
        std::optional<double> powerIn;
        bool external;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"input feeds the battery", 10, 30, true, 20},
        {"input and battery both feed", -5, 30, true, 35},
        {"more into the battery than measured in", 40, 30, true, 0},
        {"external without a measured input", -3, std::nullopt, true, std::nullopt},
        {"on battery", -10, std::nullopt, false, 10},
        {"on battery yet charging", 3, std::nullopt, false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PowerSample sample;
        sample.wattage = row.wattage;
        sample.powerInW = row.powerIn;
        sample.externalConnected = row.external;
        // Comparing optionals keeps an unknown consumption distinct from a known 0 W.
        EXPECT_EQ(CarbonFootprintService::consumptionWatts(sample), row.expected);
    }
}

class CarbonFootprintServiceTest : public ::testing::Test {
protected:
    // An absent powerIn is stored as NULL, not 0, so the service can tell unmeasured input from
    // none.
    void addSample(double t, double watts, std::optional<double> powerIn = std::nullopt, bool external = false) {
        insertRow(*home.seed, "power_samples",
                  {{"timestamp", t},
                   {"wattage", watts},
                   {"power_in_w", powerIn ? test::SqlValue(*powerIn) : test::SqlValue(nullptr)},
                   {"external_connected", std::int64_t{external ? 1 : 0}}});
    }
    double grams(CarbonRegion region, double now = kNoon) { return service.todayCO2Grams(region, at(now)); }

    // Declared first so that UTC is in force before the home and the service are built; the
    // service in turn needs home.store.
    test::ScopedTimeZone zone_{"UTC"};
    test::SeededHome home;
    CarbonFootprintService service{home.store};
};

TEST_F(CarbonFootprintServiceTest, TwoBatterySamplesAMinuteApart) {
    addSample(kNoon - 120, -10);
    addSample(kNoon - 60, -20);
    // 60 s at 15 W = 0.25 Wh = 0.00025 kWh.
    EXPECT_NEAR(grams(CarbonRegion::usAverage), 0.0925, 1e-12);
    // The same 0.00025 kWh at 180 g per kWh; India's 0.175 g implies 700.
    EXPECT_NEAR(grams(CarbonRegion::ukAverage), 0.045, 1e-12);
    EXPECT_NEAR(grams(CarbonRegion::indiaAverage), 0.175, 1e-12);
}

TEST_F(CarbonFootprintServiceTest, IntervalsThatCannotBeIntegratedAddNothing) {
    struct Case {
        const char* name;
        std::vector<std::tuple<double, double, std::optional<double>, bool>> samples;
        double expectedWh;
    };
    const Case cases[] = {
        {"nothing stored", {}, 0},
        {"one sample", {{kNoon - 60, -10, std::nullopt, false}}, 0},
        {"301 s apart", {{kNoon - 400, -10, std::nullopt, false}, {kNoon - 99, -10, std::nullopt, false}}, 0},
        // The unknown sample rejects both intervals that touch it; the last one still counts.
        {"unknown consumption",
         {{kNoon - 240, -10, std::nullopt, false},
          {kNoon - 180, -10, std::nullopt, true},
          {kNoon - 120, -10, std::nullopt, false},
          {kNoon - 60, -10, std::nullopt, false}},
         60 * 10 / 3600.0},
        {"charging faster than measured input", {{kNoon - 120, 40, 30.0, true}, {kNoon - 60, 40, 30.0, true}}, 0},
        {"adapter", {{kNoon - 120, 10, 30.0, true}, {kNoon - 60, 10, 30.0, true}}, 60 * 20 / 3600.0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Rows left from the previous case would add intervals of their own.
        ASSERT_EQ(home.seed->exec("DELETE FROM power_samples"), SQLITE_OK);
        for (const auto& [t, watts, powerIn, external] : row.samples) addSample(t, watts, powerIn, external);
        // A service of its own: rows rewritten in place would otherwise meet the cache.
        CarbonFootprintService fresh(home.store);
        EXPECT_NEAR(fresh.todayCO2Grams(CarbonRegion::usAverage, at(kNoon)), row.expectedWh / 1000 * 370, 1e-12);
    }
}

TEST_F(CarbonFootprintServiceTest, CachedEnergyIsReusedUntilTheDaysSamplesChange) {
    addSample(kNoon - 120, -10);
    addSample(kNoon - 60, -20);
    const double first = grams(CarbonRegion::usAverage);

    // Same count and last time: the cached kWh stands, whatever the row now says, and a change
    // of region only scales it.
    ASSERT_EQ(home.seed->exec("UPDATE power_samples SET wattage = -1000 WHERE wattage = -10"), SQLITE_OK);
    // Integrating again would average 1000 W and 20 W to 510 W, far above the cached 15 W.
    EXPECT_NEAR(grams(CarbonRegion::ukAverage), first / 370 * 180, 1e-12);
    EXPECT_NEAR(grams(CarbonRegion::usAverage, kNoon + 30), first, 1e-12);

    // A new sample changes the signature: everything is integrated again.
    addSample(kNoon, -20);
    // The 510 W interval proves the rewritten row is now read; the new one adds 60 s at 20 W.
    EXPECT_NEAR(grams(CarbonRegion::usAverage, kNoon + 30), (60 * 510 + 60 * 20) / 3600.0 / 1000 * 370, 1e-12);
}

TEST_F(CarbonFootprintServiceTest, TheDayStartsAtLocalMidnight) {
    test::ScopedTimeZone berlin("Europe/Berlin");  // midnight is 22:00Z in May
    const double localMidnight = kMidnight - 7200;
    addSample(localMidnight - 90, -10);
    addSample(localMidnight - 30, -10);
    addSample(localMidnight + 30, -10);
    // The samples 30 s either side of midnight are a minute apart, yet their interval counts for
    // neither day, leaving today one sample and no energy.
    EXPECT_EQ(grams(CarbonRegion::usAverage, localMidnight + 45), 0);
    addSample(localMidnight + 90, -10);
    // The second sample after midnight completes today's first interval, 60 s at 10 W.
    EXPECT_NEAR(grams(CarbonRegion::usAverage, localMidnight + 100), 60 * 10 / 3600.0 / 1000 * 370, 1e-12);
    // Yesterday's samples counted yesterday.
    EXPECT_NEAR(grams(CarbonRegion::usAverage, localMidnight - 1), 60 * 10 / 3600.0 / 1000 * 370, 1e-12);
}

}  // namespace
}  // namespace pelmox
