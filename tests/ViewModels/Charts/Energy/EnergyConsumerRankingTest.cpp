#include <gtest/gtest.h>

#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"

namespace pelmox {
namespace {

using test::energyPoints;
using test::energySummary;

std::vector<std::string> names(const std::vector<RankedConsumer>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.name);
    return result;
}

// Ten minutes of readings; the newest point of all is at 600 s.
EnergySeries busyAndQuiet() {
    return {
        // 2 W all along, 10 W in the last 90 s: current 10 W.
        {"busy", energyPoints({{0, 2}, {300, 2}, {505, 2}, {510, 10}, {600, 10}})},
        // Steady 4 W: current 4 W, the most energy.
        {"steady", energyPoints({{0, 4}, {300, 4}, {600, 4}})},
        // Stopped 91 s before the newest point: current 0 W.
        {"stopped", energyPoints({{0, 30}, {509, 30}})},
        // One point: never ranked.
        {"single", energyPoints({{600, 50}})},
    };
}

TEST(EnergyConsumerRankingTest, RanksByTheMeanOfTheLastNinetySeconds) {
    const auto rows = EnergyConsumerRanking::rankedConsumers(busyAndQuiet(), {}, 8);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"busy", "steady", "stopped"}));
    EXPECT_DOUBLE_EQ(rows[0].currentW, 10);
    EXPECT_DOUBLE_EQ(rows[1].currentW, 4);
    EXPECT_DOUBLE_EQ(rows[2].currentW, 0);
    // Without summaries: integrated energy, average over the observed time.
    EXPECT_NEAR(rows[1].energyWh, 4 * 600 / 3600.0, 1e-9);
    EXPECT_NEAR(rows[1].avgW, 4, 1e-9);
    // The stopped consumer's 509 s interval exceeds the 300 s integration limit: missing time.
    EXPECT_NEAR(rows[2].energyWh, 0, 1e-12);
    EXPECT_EQ(rows[2].avgW, 0);
}

TEST(EnergyConsumerRankingTest, EqualCurrentPowerGoesToTheMoreEnergy) {
    const EnergySeries data{
        {"a", energyPoints({{500, 3}, {600, 3}})},
        {"b", energyPoints({{0, 3}, {300, 3}, {600, 3}})},
        {"c", energyPoints({{540, 3}, {600, 3}})},
    };
    EXPECT_EQ(names(EnergyConsumerRanking::rankedConsumers(data, {}, 8)),
              (std::vector<std::string>{"b", "a", "c"}));
}

TEST(EnergyConsumerRankingTest, SummariesSupplyEnergyAndAverageAndFilterConsumers) {
    const EnergySummaries summaries{
        {"steady", energySummary(7.5, 0, 3.25)},  // no observed time: the stored average stands
        {"busy", energySummary(0.5, 600, 1.5)},
        {"absent", energySummary(99)},           // has no series
    };
    const auto rows = EnergyConsumerRanking::rankedConsumers(busyAndQuiet(), summaries, 8);
    ASSERT_EQ(names(rows), (std::vector<std::string>{"busy", "steady"}));
    EXPECT_EQ(rows[1].energyWh, 7.5);
    EXPECT_EQ(rows[1].avgW, 3.25);
    EXPECT_EQ(rows[0].energyWh, 0.5);
    EXPECT_EQ(rows[0].avgW, 1.5);
}

TEST(EnergyConsumerRankingTest, LimitKeepsTheFirstRowsAndANegativeLimitGivesNone) {
    const auto data = busyAndQuiet();
    EXPECT_EQ(names(EnergyConsumerRanking::rankedConsumers(data, {}, 2)),
              (std::vector<std::string>{"busy", "steady"}));
    EXPECT_TRUE(EnergyConsumerRanking::rankedConsumers(data, {}, 0).empty());
    EXPECT_TRUE(EnergyConsumerRanking::rankedConsumers(data, {}, -3).empty());
    EXPECT_TRUE(EnergyConsumerRanking::rankedConsumers({}, {}, 8).empty());
}

TEST(EnergyConsumerRankingTest, CurrentWattsWindowEndsAtLatest) {
    const auto points = energyPoints({{0, 8}, {10, 2}, {100, 4}});
    EXPECT_DOUBLE_EQ(EnergyConsumerRanking::currentWatts(points, test::chartDate(100), 90), 3);
    EXPECT_DOUBLE_EQ(EnergyConsumerRanking::currentWatts(points, test::chartDate(100), 100), 14 / 3.0);
    EXPECT_DOUBLE_EQ(EnergyConsumerRanking::currentWatts(points, test::chartDate(300), 90), 0);
}

// Repeated calls with the same inputs reuse the rows; any change of content (not only of the
// counts and the first and last stamps) ranks again.
TEST(EnergyConsumerRankingTest, MemoHitsOnEqualInputsAndMissesOnAChangedMiddlePoint) {
    auto data = busyAndQuiet();
    const auto first = EnergyConsumerRanking::rankedConsumers(data, {}, 8);
    const auto builds = EnergyConsumerRanking::rankingBuilds();
    EXPECT_EQ(EnergyConsumerRanking::rankedConsumers(data, {}, 8), first);
    EXPECT_EQ(EnergyConsumerRanking::rankingBuilds(), builds);

    // The steady consumer's middle point jumps to 40 W: same counts, same ends.
    data["steady"][1].second = 40;
    const auto changed = EnergyConsumerRanking::rankedConsumers(data, {}, 8);
    EXPECT_EQ(EnergyConsumerRanking::rankingBuilds(), builds + 1);
    EXPECT_NEAR(changed[1].energyWh, (4 + 40) / 2.0 * 600 / 3600, 1e-9);

    EnergySummaries summaries{{"busy", energySummary(1)}, {"steady", energySummary(2)}};
    EnergyConsumerRanking::rankedConsumers(data, summaries, 8);
    summaries["busy"].averageWatts = 5;  // the sums of energy and observed time stay
    EXPECT_EQ(EnergyConsumerRanking::rankedConsumers(data, summaries, 8)[0].avgW, 5);
}

}  // namespace
}  // namespace pelmox
