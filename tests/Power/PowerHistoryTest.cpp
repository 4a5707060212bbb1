/*
 * Pins down a fixed-size ring of timed readings and a moving average that takes the time between
 * samples into account. The ring tests append rising numbers, so a lost or misplaced entry shows
 * in the values themselves. The average tests pass explicit times, because the gap since the
 * previous update decides whether a sample is blended in or starts the average afresh, and each
 * result builds on the updates before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Power/ExponentialMovingAverage.h"
#include "Power/PowerHistory.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Times are offsets from this one instant, so no result depends on the real clock.
const WallTime t0 = WallTime(std::chrono::seconds(1'767'225'600));

TEST(PowerHistoryTest, NewRingIsEmpty) {
    PowerHistory ring(600);
    // Both vectors start with contents to show that fillSamples() replaces what it is given
    // instead of adding to it.
    std::vector<double> values{1, 2};
    std::vector<WallTime> times{t0};
    ring.fillSamples(values, times);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(times.empty());
    EXPECT_TRUE(ring.last(5).empty());
    EXPECT_EQ(ring.count(), 0);
}

TEST(PowerHistoryTest, FullRingDropsTheOldestAndKeepsOrder) {
    PowerHistory ring(600);
    // One append more than the ring holds pushes out the value 1, so index 0 must hold 2 and index
    // 599 must hold 601, each still paired with its own time.
    for (int i = 1; i <= 601; ++i) ring.append(i, t0 + std::chrono::seconds(i));
    EXPECT_EQ(ring.count(), 600);

    std::vector<double> values;
    std::vector<WallTime> times;
    ring.fillSamples(values, times);
    ASSERT_EQ(values.size(), 600u);
    ASSERT_EQ(times.size(), 600u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i], static_cast<double>(i + 2));
        EXPECT_EQ(times[i], t0 + std::chrono::seconds(i + 2));
    }
    EXPECT_EQ(ring.last(3), (std::vector<double>{599, 600, 601}));
}

TEST(PowerHistoryTest, LastIsBoundedByCountAndIgnoresNonPositiveCounts) {
    PowerHistory ring(600);
    for (int i = 1; i <= 10; ++i) ring.append(i, t0);
    EXPECT_EQ(ring.last(20), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(ring.last(0).empty());
    EXPECT_TRUE(ring.last(-1).empty());
}

TEST(PowerHistoryTest, WrapsRepeatedlyWithASmallCapacity) {
    PowerHistory ring(3);
    for (int i = 1; i <= 8; ++i) ring.append(i, t0);
    EXPECT_EQ(ring.last(3), (std::vector<double>{6, 7, 8}));
    // Asking for fewer than are held must give the newest ones, still oldest first: 7 and 8, not 6
    // and 7.
    EXPECT_EQ(ring.last(2), (std::vector<double>{7, 8}));
    PowerHistory single(0);  // counts as one slot
    single.append(4, t0);
    single.append(5, t0);
    EXPECT_EQ(single.last(5), (std::vector<double>{5}));
}

TEST(ExponentialMovingAverageTest, BlendsWithinTheGapLimitAndRestartsBeyondIt) {
    struct Step {
        double sample;
        std::chrono::seconds at;
        double expected;
    };
    const Step steps[] = {
        {10, 0s, 10},
        {20, 5s, 13},                                        // 0.3 × 20 + 0.7 × 10
        {50, 66s, 50},                                       // 61 s after the previous: restarted
        {60, 126s, 0.3 * 60 + 0.7 * 50},                     // exactly 60 s: still blended
        {10, 100s, 0.3 * 10 + 0.7 * (0.3 * 60 + 0.7 * 50)},  // earlier than the last update
    };
    ExponentialMovingAverage average(0.3);
    // One average runs through the whole table, so the order of the steps matters: the fourth
    // gives 18 + 35 = 53 and the fifth starts from that, 3 + 37.1 = 40.1, although its time lies
    // 26 s back.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(average.update(steps[i].sample, t0 + steps[i].at, 60), steps[i].expected);
        EXPECT_EQ(average.lastUpdate, t0 + steps[i].at);
    }
}

TEST(ExponentialMovingAverageTest, ResetStartsOver) {
    ExponentialMovingAverage average(0.3);
    average.update(10, t0, 60);
    average.reset();
    EXPECT_FALSE(average.value);
    EXPECT_FALSE(average.lastUpdate);
    // Without the reset this would blend to 0.3 × 7 + 0.7 × 10 = 9.1.
    EXPECT_EQ(average.update(7, t0 + 1s, 60), 7);
}

TEST(ExponentialMovingAverageTest, NonFiniteSamplesNeverEnterTheAverage) {
    ExponentialMovingAverage average(0.3);
    EXPECT_EQ(average.update(std::nan(""), t0, 60), 0) << "nothing to return yet";
    EXPECT_FALSE(average.value);
    average.update(10, t0, 60);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(average.update(bad, t0 + 1s, 60), 10);
        // A rejected sample must leave the time alone too, or it would shorten the gap by which
        // the next good sample is judged.
        EXPECT_EQ(average.lastUpdate, t0);
    }
    EXPECT_DOUBLE_EQ(average.update(20, t0 + 2s, 60), 13);
}

}  // namespace
}  // namespace pelmox
