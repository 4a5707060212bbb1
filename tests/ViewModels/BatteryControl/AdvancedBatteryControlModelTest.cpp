// The advanced card's temperature pause and recent temperature: colours, bar, chip, the sliders'
// stores, the samples handed to the sparkline and its spoken summary.

#include <gtest/gtest.h>

#include <chrono>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"

namespace pelmox {
namespace {

namespace Advanced = AdvancedBatteryControlRules;
using namespace std::chrono_literals;

// With a threshold of 38 and a margin of 3 the resume point is 35. Readings from 38 up are red,
// from 35 to just under 38 orange, and below that teal. The bar runs from 20 to 50 degrees: 38
// gives 18 / 30 = 0.6, while 55 would exceed the end and stays at 1. Zero and negative values
// count as no reading.
TEST(AdvancedBatteryControlModelTest, TheReadingIsColouredAgainstTheThresholdAndTheResume) {
    struct Case {
        double celsius;
        Color color;
        double fraction;
    };
    const Case cases[] = {
        {38.0, ThemeColors::red(), 0.6},       {37.9, ThemeColors::orange(), (37.9 - 20) / 30},
        {35.0, ThemeColors::orange(), 0.5},    {34.9, ThemeColors::teal(), (34.9 - 20) / 30},
        {20.0, ThemeColors::teal(), 0},        {55.0, ThemeColors::red(), 1},
        {0, SystemColors::secondary(), 0},     {-3, SystemColors::secondary(), 0},
    };
    for (const Case& row : cases) {
        const auto pause = Advanced::temperaturePause(row.celsius, 38, 3, false);
        EXPECT_EQ(pause.readingColor, row.color) << row.celsius;
        EXPECT_DOUBLE_EQ(pause.fraction, row.fraction) << row.celsius;
    }
    const auto pause = Advanced::temperaturePause(36.24, 38, 3, false);
    EXPECT_EQ(pause.readingText, "36.2°C");
    EXPECT_EQ(pause.resumeText, "resume below 35°C");
    EXPECT_EQ(pause.thresholdAccessibleValue, "38 degrees Celsius");
    EXPECT_EQ(pause.hysteresisAccessibleValue, "3 degree margin");
    // A temperature of zero shows a dash instead of "0.0°C", in line with the neutral colour it
    // gets above.
    EXPECT_EQ(Advanced::temperaturePause(0, 38, 3, false).readingText, "—");
    EXPECT_EQ(Advanced::temperaturePause(30, 32, 10, false).resumeText, "resume below 22°C");
}

// The two cases cross temperature and report on purpose: 44 degrees is over the threshold and
// still "ARMED", while 30 is well under the resume point and still "PAUSED". The chip and the
// symbol follow the last argument alone.
TEST(AdvancedBatteryControlModelTest, TheChipSaysPausedOnlyWhileTheHelperReportsIt) {
    const auto hotButArmed = Advanced::temperaturePause(44, 38, 3, false);
    EXPECT_EQ(hotButArmed.chipText, "ARMED");
    EXPECT_FALSE(hotButArmed.chipFilled);
    EXPECT_EQ(hotButArmed.symbol, "thermometer.medium");
    const auto paused = Advanced::temperaturePause(30, 38, 3, true);
    EXPECT_EQ(paused.chipText, "PAUSED");
    EXPECT_TRUE(paused.chipFilled);
    EXPECT_EQ(paused.chipTint, ThemeColors::red());
    EXPECT_EQ(paused.symbol, "thermometer.high");
}

// The arguments are the slider's raw position, the stored value, and the lowest and highest value
// allowed. A position is rounded and kept in range: 44.6 becomes 45, and 31.4 ends at the lower
// bound 32. An empty result means there is nothing to save, as for 38.4, which rounds to the
// stored 38.
TEST(AdvancedBatteryControlModelTest, ASliderStoresWholeValuesWithinItsRangeAndOnlyChanges) {
    EXPECT_EQ(Advanced::sliderStore(44.6, 38, 32, 45), 45);
    EXPECT_EQ(Advanced::sliderStore(31.4, 38, 32, 45), 32);
    EXPECT_EQ(Advanced::sliderStore(46.2, 38, 32, 45), 45);
    EXPECT_EQ(Advanced::sliderStore(38.4, 38, 32, 45), std::nullopt) << "rounds to the stored value: no save";
    EXPECT_EQ(Advanced::sliderStore(0.4, 3, 1, 10), 1);
    EXPECT_EQ(Advanced::sliderValueText(1, "°C"), "1°C");
}

TEST(AdvancedBatteryControlModelTest, TheSparklineGetsTheReadingsWithATemperatureAndSpeaksTheirRange) {
    const WallTime start = WallTime{} + 1000h;
    const auto sample = [&](Duration after, std::optional<double> celsius) {
        PowerSample made;
        // The explicit cast is needed because chrono does not convert implicitly to a coarser
        // tick.
        made.timestamp = start + std::chrono::duration_cast<WallTime::duration>(after);
        made.temperatureC = celsius;
        return made;
    };
    const auto samples = Advanced::temperatureSamples(
        {sample(0s, 31.0), sample(10s, std::nullopt), sample(20s, 0.0), sample(30s, 37.4), sample(3570s, 36.2)});
    // Five samples go in and three come out: the one without a temperature and the one at 0.0 are
    // dropped. What is left is 31.0, 37.4 and 36.2, the last of which is spoken as the current
    // value. The span from 0 to 3570 seconds is 59.5 minutes and is cut to 59, not rounded up.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(Advanced::sparklineAccessibility(samples),
              "Currently 36.2 degrees Celsius, range 31.0 to 37.4 over 59 minutes");
    EXPECT_EQ(Advanced::sparklineAccessibility(Advanced::temperatureSamples({sample(0s, 30.0), sample(90s, 30.5)})),
              "Currently 30.5 degrees Celsius, range 30.0 to 30.5 over 1 minutes");
    // A negative reading is dropped like a missing one, so no samples remain at all.
    EXPECT_TRUE(Advanced::temperatureSamples({sample(0s, std::nullopt), sample(1s, -1.0)}).empty());
}

// The flag says whether battery control can be had on this Mac. Without it there is no wizard to
// offer, so the help text is empty.
TEST(AdvancedBatteryControlModelTest, TheDisabledRowDependsOnlyOnAvailability) {
    EXPECT_EQ(Advanced::helperDisabledText(true), "Set up Battery Control to use these rules.");
    EXPECT_EQ(Advanced::helperDisabledHelp(true), "Open the Battery Control setup wizard.");
    EXPECT_EQ(Advanced::helperDisabledText(false), "Battery Control isn't available on this Mac.");
    EXPECT_EQ(Advanced::helperDisabledHelp(false), "");
}

}  // namespace
}  // namespace pelmox
