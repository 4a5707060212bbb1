#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Models/RawValueEnum.h"
#include "Support/ViewModelFixture.h"

namespace pelmox {
namespace {

using Scale = HistoryTimeScale;

class LiveHistoryTest : public test::ViewModelFixture {
  protected:
    void append(double seconds) { viewModel->appendLiveSample(reading(at(seconds)), std::nullopt); }

    PowerSampleList list(Scale scale) {
        const auto cache = viewModel->historicalCache.get();
        const auto found = cache.find(scale);
        return found == cache.end() ? PowerSampleList{} : found->second;
    }

    std::vector<double> times(Scale scale) {
        std::vector<double> seconds;
        for (const PowerSample& s : list(scale)) {
            seconds.push_back(std::chrono::duration<double>(s.timestamp - at(0)).count());
        }
        return seconds;
    }
};

TEST_F(LiveHistoryTest, EachScaleKeepsItsSpacing) {
    append(0);
    append(3);
    append(6);
    EXPECT_EQ(times(Scale::tenMinutes), (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(times(Scale::oneHour), (std::vector<double>{0, 6}));  // 3 s is under its 5 s
    EXPECT_EQ(times(Scale::thirtyDays), (std::vector<double>{0}));
    append(1800);
    EXPECT_EQ(times(Scale::sevenDays), (std::vector<double>{0, 1800}));
    EXPECT_EQ(times(Scale::thirtyDays), (std::vector<double>{0, 1800}));
    // The ten-minute window ends at the newest sample.
    EXPECT_EQ(times(Scale::tenMinutes), (std::vector<double>{1800}));
}

TEST_F(LiveHistoryTest, AGapMarksTheFirstSampleEachScaleReceivesAfterIt) {
    append(0);
    append(400);  // more than 300 s after the previous reading
    for (double t = 600; t <= 2000; t += 200) append(t);

    for (const Scale scale : allCases<Scale>()) {
        std::vector<bool> marks;
        for (const PowerSample& s : list(scale)) marks.push_back(s.precededByGap);
        ASSERT_GE(marks.size(), 2u) << rawValue(scale);
        // The first sample of each list came before the gap; the next one is the first after it.
        std::vector<bool> expected(marks.size(), false);
        if (list(scale).front().timestamp == at(0)) expected[1] = true;
        EXPECT_EQ(marks, expected) << rawValue(scale);
    }
    // Where the sample after the gap landed: at once for the fine scales, later for the coarse.
    EXPECT_EQ(times(Scale::oneHour)[1], 400);
    EXPECT_EQ(times(Scale::sevenDays), (std::vector<double>{0, 600, 1200, 1800}));
    EXPECT_EQ(times(Scale::thirtyDays), (std::vector<double>{0, 1800}));
}

TEST_F(LiveHistoryTest, AnOutOfOrderReadingIsSkippedAndPublishesNothing) {
    append(100);
    int publications = 0;
    auto token =
        viewModel->historicalCache.subscribe([&](const PowerHistoryCache&) { ++publications; });
    append(90);
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(times(Scale::tenMinutes), (std::vector<double>{100}));
    // The last live time did not move back: 103 is 3 s after 100, under the hour's spacing.
    append(103);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(times(Scale::oneHour), (std::vector<double>{100}));
    EXPECT_EQ(times(Scale::tenMinutes), (std::vector<double>{100, 103}));
}

TEST_F(LiveHistoryTest, OneReadingReplacesOnlyTheListsItReaches) {
    append(0);
    const PowerHistoryCache before = viewModel->historicalCache.get();
    append(3);
    const PowerHistoryCache after = viewModel->historicalCache.get();
    EXPECT_FALSE(before.at(Scale::tenMinutes).sharesStorageWith(after.at(Scale::tenMinutes)));
    EXPECT_EQ(before.at(Scale::tenMinutes).size(), 1u);  // what a reader took stays as it was
    for (const Scale scale :
         {Scale::oneHour, Scale::twelveHours, Scale::today, Scale::sevenDays, Scale::thirtyDays}) {
        EXPECT_TRUE(before.at(scale).sharesStorageWith(after.at(scale))) << rawValue(scale);
    }
}

TEST_F(LiveHistoryTest, ALiveSampleCarriesTheReadingsFigures) {
    PowerState state = reading(at(0), 12);
    state.phase = PowerPhase::trickleCharge;
    state.temperature_C = 0;
    state.systemPowerIn_W = 30;
    state.systemLoad_W = 18;
    state.wallPowerEstimate_W = 33;
    viewModel->appendLiveSample(state, ComponentPower{0.5, 2, 1.5, 0.2, 0.4, false});
    const PowerSample sample = list(Scale::today).front();
    EXPECT_EQ(sample.wattage, 12);
    EXPECT_EQ(sample.batteryPct, 80);
    EXPECT_FALSE(sample.ecpuW.has_value());  // CPU and memory were not measured
    EXPECT_FALSE(sample.pcpuW.has_value());
    EXPECT_FALSE(sample.dramW.has_value());
    EXPECT_EQ(sample.gpuW, 1.5);
    EXPECT_EQ(sample.aneW, 0.2);
    EXPECT_EQ(sample.powerInW, 30);
    EXPECT_EQ(sample.systemLoadW, 18);
    EXPECT_EQ(sample.wallPowerW, 33);
    EXPECT_TRUE(sample.isCharging);
    EXPECT_TRUE(sample.externalConnected);
    EXPECT_FALSE(sample.temperatureC.has_value());
    EXPECT_FALSE(sample.precededByGap);
    EXPECT_EQ(sample.componentQuality, HistoricalValueQuality::unavailable);
}

}  // namespace
}  // namespace pelmox
