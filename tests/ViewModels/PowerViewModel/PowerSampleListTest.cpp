#include <gtest/gtest.h>

#include <vector>

#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {
namespace {

WallTime sampleTime(int seconds) {
    return WallTime(std::chrono::seconds(1'700'000'000 + seconds));
}

PowerSample sampleAt(int seconds) {
    PowerSample sample;
    sample.timestamp = sampleTime(seconds);
    sample.wattage = seconds;
    return sample;
}

std::vector<int> secondsOf(const PowerSampleList& list) {
    std::vector<int> seconds;
    for (const PowerSample& s : list) seconds.push_back(static_cast<int>(s.wattage));
    return seconds;
}

std::vector<int> range(int from, int to) {
    std::vector<int> values;
    for (int i = from; i <= to; ++i) values.push_back(i);
    return values;
}

TEST(PowerSampleListTest, AppendingTrimsTheFrontAndLeavesTheOriginalAsItWas) {
    std::vector<PowerSample> samples;
    for (int i = 0; i < 70; ++i) samples.push_back(sampleAt(i));  // three chunks, the last partial
    const PowerSampleList original(samples);
    ASSERT_EQ(original.size(), 70u);
    EXPECT_EQ(original.back().wattage, 69);

    // Drops the first chunk and part of the second.
    const PowerSampleList trimmed = original.appending(sampleAt(70), sampleTime(40));
    EXPECT_EQ(secondsOf(trimmed), range(40, 70));
    EXPECT_EQ(trimmed.front().wattage, 40);
    EXPECT_EQ(trimmed[30].wattage, 70);
    EXPECT_EQ(secondsOf(original), range(0, 69));

    // Filling the last chunk and starting a new one.
    PowerSampleList grown = trimmed;
    for (int i = 71; i <= 100; ++i) grown = grown.appending(sampleAt(i), sampleTime(40));
    EXPECT_EQ(secondsOf(grown), range(40, 100));
    EXPECT_EQ(secondsOf(trimmed), range(40, 70));

    // Everything older than the cutoff: only the new sample is left.
    EXPECT_EQ(secondsOf(grown.appending(sampleAt(500), sampleTime(400))), std::vector<int>{500});
    EXPECT_EQ(secondsOf(PowerSampleList{}.appending(sampleAt(1), sampleTime(0))), std::vector<int>{1});
    EXPECT_EQ(grown.toVector().size(), grown.size());
}

}  // namespace
}  // namespace pelmox
