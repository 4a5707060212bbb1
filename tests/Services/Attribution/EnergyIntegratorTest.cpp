/*
 * Checks how power samples become energy totals, records and short series. Each add() closes the
 * interval since the previous sample, and takeAccumulators() hands out the totals so far and
 * starts new ones, while the previous sample and the recent series stay. The static records() then
 * turns such totals into rows for a given timestamp. Samples have to be added in time order, and
 * the tests supply those times themselves, so nothing waits on a real clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Attribution/EnergyIntegrator.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

const WallTime t0 = VirtualClock::defaultWallStart();

// The CPU figure is ten times the watts, so 2 W and 4 W carry 20 and 40.
EnergyBatch batch(std::initializer_list<std::pair<const char*, double>> watts) {
    EnergyBatch out;
    for (const auto& [name, w] : watts) out[name] = EnergySampleValue{w, w * 10, "cpu_package_apportionment"};
    return out;
}

TEST(EnergyIntegratorTest, TrapezoidBetweenConsecutiveSamples) {
    EnergyIntegrator integrator;
    integrator.add(batch({{"cc1", 2}}), 1, t0);
    integrator.add(batch({{"cc1", 4}}), 1, t0 + 10s);
    const auto totals = integrator.takeAccumulators();
    const auto& cc1 = totals.at("cc1");
    // The mean of 2 W and 4 W is 3 W; over 10 s that is 30 J, and 30 / 3600 gives 0.00833 Wh.
    EXPECT_NEAR(cc1.energyWh, 10.0 * (2 + 4) / 2 / 3600, 1e-12);
    EXPECT_NEAR(cc1.energyWh, 0.00833, 1e-5);
    EXPECT_DOUBLE_EQ(cc1.observedSeconds, 10);
    EXPECT_DOUBLE_EQ(cc1.peakWatts, 4);
    EXPECT_DOUBLE_EQ(cc1.weightedCpuSeconds, 10.0 * (20 + 40) / 2);
    EXPECT_EQ(cc1.count, 1) << "the first sample only records";
}

TEST(EnergyIntegratorTest, LongIntervalIsMissingTime) {
    EnergyIntegrator integrator;
    integrator.add(batch({{"cc1", 2}}), 1, t0);
    integrator.add(batch({{"cc1", 4}}), 1, t0 + 400s);
    const auto cc1 = integrator.takeAccumulators().at("cc1");
    // The whole 400 s counts as missing, not just the part beyond the 300 s limit.
    EXPECT_DOUBLE_EQ(cc1.missingSeconds, 400);
    EXPECT_DOUBLE_EQ(cc1.energyWh, 0);
    EXPECT_DOUBLE_EQ(cc1.observedSeconds, 0);
    EXPECT_TRUE(EnergyIntegrator::records({{"cc1", cc1}}, t0).empty())
        << "nothing observed: no record";

    // Exactly 300 s still counts as observed.
    integrator.add(batch({{"cc1", 4}}), 1, t0 + 700s);
    // The sample at 400 s was still remembered although its interval was rejected, so this
    // interval runs from 400 s to 700 s.
    EXPECT_DOUBLE_EQ(integrator.takeAccumulators().at("cc1").observedSeconds, 300);
}

TEST(EnergyIntegratorTest, NameSeenOnceRisesFromAndFallsToZero) {
    EnergyIntegrator integrator;
    integrator.add(batch({{"make", 1}}), 1, t0);
    integrator.add(batch({{"make", 1}, {"cc1", 3}}), 1, t0 + 10s);
    integrator.add(batch({{"make", 1}}), 1, t0 + 20s);
    const auto totals = integrator.takeAccumulators();
    // cc1 appears only in the middle sample: 0 to 3 W, then 3 to 0 W, each 15 J over 10 s. The
    // fall adds energy but no count, as the name is absent from that sample.
    EXPECT_NEAR(totals.at("cc1").energyWh, 2 * 10.0 * 3 / 2 / 3600, 1e-12);
    EXPECT_EQ(totals.at("cc1").count, 1);
    EXPECT_EQ(totals.at("make").count, 2);
    const auto& series = integrator.recentSeries().at("cc1");
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0], (EnergySeriesPoint{t0 + 10s, 3.0}));
    EXPECT_EQ(series[1], (EnergySeriesPoint{t0 + 20s, 0.0}));
}

TEST(EnergyIntegratorTest, CoverageAndTheFullCoverageRow) {
    EnergyIntegrator integrator("Other");
    integrator.add(batch({{"cc1", 6}, {"Other", 4}}), 0.6, t0);
    integrator.add(batch({{"cc1", 6}, {"Other", 4}}), 0.6, t0 + 10s);
    const auto records = EnergyIntegrator::records(integrator.takeAccumulators(), t0 + 10s);
    ASSERT_EQ(records.size(), 2u);
    // Records come sorted by identifier, and uppercase "O" precedes lowercase "c".
    EXPECT_EQ(records[0].identifier, "Other");
    // The name given to the constructor is rated 1 whatever coverage is passed to add().
    EXPECT_DOUBLE_EQ(records[0].coverageRatio, 1);
    EXPECT_DOUBLE_EQ(records[1].coverageRatio, 0.6);
}

TEST(EnergyIntegratorTest, RecordsKeepTheEnergyIdentityAcrossFlushes) {
    EnergyIntegrator integrator;
    const double watts[] = {1.5, 3.25, 0.5, 2, 7};
    for (int i = 0; i < 5; ++i) {
        integrator.add(batch({{"rustc", watts[i]}}), 0.5, t0 + i * 7s);
        // The flush at 14 s takes the first two intervals. The samples at 21 s and 28 s then add 7
        // s each, hence 14 s and a count of 2.
        if (i == 2) integrator.takeAccumulators();  // a flush keeps the previous sample
    }
    const auto records = EnergyIntegrator::records(integrator.takeAccumulators(), t0 + 60s);
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    // Here 8.75 J + 31.5 J = 40.25 J over 14 s, an average of 2.875 W.
    EXPECT_NEAR(record.averageWatts * record.observedDuration / 3600, record.energyWh, 1e-12);
    EXPECT_DOUBLE_EQ(record.observedDuration, 14);
    EXPECT_EQ(record.sampleCount, 2);
    EXPECT_DOUBLE_EQ(record.peakWatts, 7);
    EXPECT_EQ(record.quality, HistoricalValueQuality::estimated);
    EXPECT_EQ(record.source, "cpu_package_apportionment");
    EXPECT_EQ(record.timestamp, t0 + 60s);
}

TEST(EnergyIntegratorTest, SeriesKeepElevenMinutesPrunedEveryHalfMinute) {
    EnergyIntegrator integrator;
    integrator.add(batch({{"old", 1}}), 1, t0);
    integrator.add(EnergyBatch{}, 1, t0 + 5s);  // "old" gets its 0 W point and is gone
    for (auto t = 10s; t <= 660s; t += 10s) integrator.add(batch({{"cc1", 1}}), 1, t0 + t);
    // The last point of "old" is at 5 s, while the limit at 660 s is only 0 s.
    EXPECT_EQ(integrator.recentSeries().count("old"), 1u) << "not older than 660 s yet";
    for (auto t = 670s; t <= 700s; t += 10s) integrator.add(batch({{"cc1", 1}}), 1, t0 + t);
    EXPECT_EQ(integrator.recentSeries().count("old"), 0u);
    const auto& series = integrator.recentSeries().at("cc1");
    // Pruning runs only every 30 s, so a point may outlive the 660 s by that much; at 700 s the
    // oldest one allowed is at 10 s.
    EXPECT_GE(series.front().first, t0 + 700s - 660s - 30s);
}

}  // namespace
}  // namespace pelmox
