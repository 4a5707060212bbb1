/*
 * Builds BatteryLevelChartModel from short hand-made sample lists and checks the scale, texts,
 * colours and paddings it derives, without drawing anything. The helpers levels and inputsWith
 * turn bare percentages into inputs, and each check reads a model made from them. The model's
 * second argument says whether idle time is shown, which moves the middle of the time axis. Sample
 * times are seconds from a base that is midnight on a Thursday in UTC, so the test of clock labels
 * fixes the time zone before it makes a model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/ChartSamples.h"
#include "Support/ScopedTimeZone.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/BatteryLevelChartModel.h"

namespace pelmox {
namespace {

using test::chartSample;
using test::forecastLine;

// Stands for an unreadable percentage. Ordering comparisons with it are false, so a plain minimum
// or maximum could depend on where it sits in the list.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Leaving out the display percentage means the stored readings are shown unshifted.
BatteryLevelChartInputs inputsWith(std::vector<PowerSample> samples,
                                   std::optional<int> currentDisplayPercent = std::nullopt) {
    BatteryLevelChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    inputs.currentDisplayPercent = currentDisplayPercent;
    return inputs;
}

// Samples one minute apart with the given percentages.
std::vector<PowerSample> levels(std::vector<double> percentages) {
    std::vector<PowerSample> samples;
    for (std::size_t i = 0; i < percentages.size(); ++i) {
        // The index sets the time, so three percentages end at 120 s; other tests rely on this
        // spacing.
        samples.push_back(chartSample(60.0 * static_cast<double>(i), percentages[i]));
    }
    return samples;
}

// The offset is the shown percentage minus the last stored one, and the scale starts ten below the
// lowest shifted reading, held between 0 and 99. In the first row the offset is 59 - 60 = -1, the
// bottom 60 - 1 - 10 = 49, and the middle label (49 + 100) / 2 = 74.5, rounded to 75%.
TEST(BatteryLevelChartModelTest, ScaleFollowsTheShiftedLowestPercentage) {
    struct Case {
        const char* name;
        std::vector<double> stored;
        std::optional<int> display;
        double offset, yMin;
        const char *top, *middle, *bottom, *current;
    };
    const Case cases[] = {
        {"shown value one below stored", {70, 65, 60}, 59, -1, 49, "100%", "75%", "49%", "59%"},
        {"lowest 47.3", {80, 47.3, 60}, std::nullopt, 0, 37.3, "100%", "69%", "37%", "60%"},
        {"lowest 8", {30, 8, 12}, std::nullopt, 0, 0, "100%", "50%", "0%", "12%"},
        {"shown above stored, not clamped", {95, 97}, 100, 3, 88, "100%", "94%", "88%", "100%"},
        // The shifted history would start the scale at 120: the bound stops below the top.
        {"bound clamped below the top", {60, 50}, 130, 80, 99, "100%", "100%", "99%", "130%"},
        {"not-a-number readings skipped", {kNaN, 50, 60}, std::nullopt, 0, 40, "100%", "70%",
         "40%", "60%"},
        {"last reading not a number: no shift", {50, kNaN}, 70, 0, 40, "100%", "70%", "40%", "—"},
        {"no number at all", {kNaN, kNaN}, std::nullopt, 0, 0, "100%", "50%", "0%", "—"},
        {"no samples", {}, 80, 0, 0, "100%", "50%", "0%", "—"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BatteryLevelChartModel model(inputsWith(levels(c.stored), c.display), true);
        EXPECT_DOUBLE_EQ(model.displayOffset(), c.offset);
        // A tolerance is used because 47.3 has no exact binary form, so subtracting ten may leave
        // a tiny rounding difference.
        EXPECT_NEAR(model.yMin(), c.yMin, 1e-12);
        const auto labels = model.percentLabels();
        EXPECT_EQ(labels.top, c.top);
        EXPECT_EQ(labels.middle, c.middle);
        EXPECT_EQ(labels.bottom, c.bottom);
        // The current value is the last stored reading plus the offset and is not held to 100, as
        // the 130% row shows. When the last reading is not a number, a dash appears even though a
        // display percentage was given.
        EXPECT_EQ(model.currentValueText(), c.current);
    }
}

// Rounding to the nearest even number would give 82% for 82.5 and lose the sign case at -0.5.
// Values that are not finite become a dash, so no conversion to an integer is needed for them.
TEST(BatteryLevelChartModelTest, PercentTextsRoundHalvesAwayFromZero) {
    EXPECT_EQ(BatteryLevelChartModel::formatPct(82.5), "83%");
    EXPECT_EQ(BatteryLevelChartModel::formatPct(82.49), "82%");
    EXPECT_EQ(BatteryLevelChartModel::formatPct(-0.5), "-1%");
    EXPECT_EQ(BatteryLevelChartModel::formatPct(kNaN), "—");
    EXPECT_EQ(BatteryLevelChartModel::formatPct(std::numeric_limits<double>::infinity()), "—");
}

// The forecast's last point decides, and it has to lie strictly after 120 s: a forecast ending at
// 120 is not forward, one ending at 121 is. A late first point does not help when the last one is
// at 60 s. Either forecast alone is enough.
TEST(BatteryLevelChartModelTest, ForwardForecastNeedsAPointAfterTheLastSample) {
    const auto samples = levels({50, 51, 52});  // last at 120 s
    struct Case {
        const char* name;
        std::optional<ForecastSeries> pelmox;
        std::optional<ForecastSeries> system;
        bool forward;
    };
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, false},
        {"ends at the last sample", forecastLine({{0, 50}, {120, 52}}, "a"), std::nullopt, false},
        {"ends after it", forecastLine({{120, 52}, {121, 53}}, "a"), std::nullopt, true},
        {"empty points", ForecastSeries{{}, {}, {}, "a"}, std::nullopt, false},
        {"system alone", std::nullopt, forecastLine({{0, 50}, {3600, 90}}, "b"), true},
        {"first point late, last early", forecastLine({{9000, 1}, {60, 2}}, "a"), std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = inputsWith(samples);
        inputs.pelmoxForecast = c.pelmox;
        inputs.systemForecast = c.system;
        EXPECT_EQ(BatteryLevelChartModel(inputs, true).hasForwardForecast(), c.forward);
    }
    // Without samples there is no last time to compare with, so even a long forecast does not
    // count as forward.
    auto lone = inputsWith({});
    lone.systemForecast = forecastLine({{0, 50}, {3600, 90}}, "b");
    EXPECT_FALSE(BatteryLevelChartModel(lone, true).hasForwardForecast());
}

// External power is looked at first. A sample that claims to charge without it still counts as on
// battery, so the charging flag matters only when plugged in.
TEST(BatteryLevelChartModelTest, PhaseOfASampleAndItsColour) {
    struct Case {
        bool external, charging;
        PhaseSegment phase;
        const Color& color;
    };
    const Case cases[] = {
        {true, true, PhaseSegment::pluggedCharging, ThemeColors::green()},
        {false, false, PhaseSegment::onBattery, ThemeColors::red()},
        {false, true, PhaseSegment::onBattery, ThemeColors::red()},
        {true, false, PhaseSegment::pluggedNotCharging, ThemeColors::beige()},
    };
    for (const auto& c : cases) {
        const auto phase =
            BatteryLevelChartModel::segmentPhase(chartSample(0, 50, c.external, c.charging));
        EXPECT_EQ(phase, c.phase);
        EXPECT_EQ(BatteryLevelChartModel::phaseColor(phase), c.color);
    }
    // The two samples differ in phase, which shows that the current value takes its colour from
    // the last one.
    const BatteryLevelChartModel model(inputsWith({chartSample(0, 40), chartSample(60, 41, true, true)}),
                                       true);
    EXPECT_EQ(model.currentValueColor(), ThemeColors::green());
}

TEST(BatteryLevelChartModelTest, AccessibilityTexts) {
    // The shown 40 against the stored 41 shifts the range by -1: the lowest becomes 40 and the
    // highest 79.5, spoken as 80. The time is 7230 s, or 120.5 minutes, rounded up to 121.
    const BatteryLevelChartModel model(
        inputsWith({chartSample(0, 61), chartSample(3600, 80.5), chartSample(7230, 41)}, 40),
        true);
    EXPECT_EQ(model.accessibilityLabel(), "Battery Level");
    EXPECT_EQ(model.accessibilityValue(),
              "Currently 40 percent, range 40 to 80 percent over 121 minutes");

    // One sample is too few for a chart, so the placeholder's texts apply; without a title the
    // label falls back to a general phrase.
    auto untitled = inputsWith({chartSample(0, 50)});
    untitled.title = std::nullopt;
    const BatteryLevelChartModel placeholder(untitled, true);
    EXPECT_TRUE(placeholder.showsPlaceholder());
    EXPECT_EQ(placeholder.accessibilityLabel(), "Battery level over time");
    EXPECT_EQ(placeholder.accessibilityValue(), "Collecting data");

    // Unreadable percentages do not hide the duration, which comes from the sample times alone.
    const BatteryLevelChartModel unreadable(inputsWith({chartSample(0, kNaN), chartSample(60, kNaN)}),
                                            true);
    EXPECT_EQ(unreadable.accessibilitySummary(),
              "Currently — percent, range — to — percent over 1 minutes");
}

// The label format follows the 8 h 47 min that passed, not the 47 minutes left when idle time is
// collapsed; hence weekdays in both cases. Only the middle moves: collapsed, it falls within the
// first half hour, while on the full axis it is 527 / 2 minutes, about 04:23. A label that repeats
// the one before it is left empty.
TEST(BatteryLevelChartModelTest, TimeLabelsUseElapsedTimeAndTheMiddleOfTheDrawnAxis) {
    const test::ScopedTimeZone utc("UTC");
    // 00:00 to 00:30 every minute, eight idle hours, then 08:30 to 08:47.
    std::vector<PowerSample> samples;
    for (int minute = 0; minute <= 30; ++minute) samples.push_back(chartSample(60.0 * minute, 80));
    for (int minute = 510; minute <= 527; ++minute) {
        // Only the first sample after the pause carries the gap flag, since the flag describes the
        // time leading up to its sample.
        samples.push_back(chartSample(60.0 * minute, 70, false, false, minute == 510));
    }
    const auto inputs = inputsWith(samples);

    const auto collapsed = BatteryLevelChartModel(inputs, false).timeLabels();
    ASSERT_TRUE(collapsed);
    EXPECT_EQ(collapsed->first, "Thu 12AM");
    EXPECT_EQ(collapsed->middle, "") << "00:24, the middle of the collapsed axis, repeats the first";
    EXPECT_EQ(collapsed->last, "Thu 8AM");

    const auto shown = BatteryLevelChartModel(inputs, true).timeLabels();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->middle, "Thu 4AM");

    const auto clock = BatteryLevelChartModel(inputsWith(levels({50, 51})), true).timeLabels();
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->first, "12:00 AM");
    EXPECT_EQ(clock->last, "12:01 AM");

    // The first minute of a window: one clock time, drawn once.
    const auto firstMinute = BatteryLevelChartModel(
        inputsWith({chartSample(0, 50), chartSample(20, 50), chartSample(40, 51)}), true).timeLabels();
    ASSERT_TRUE(firstMinute);
    EXPECT_EQ(firstMinute->first, "12:00 AM");
    EXPECT_EQ(firstMinute->middle, "");
    EXPECT_EQ(firstMinute->last, "");
    // A last label equal to the middle one, which differs from the first, is left out too.
    const auto twoMinutes = BatteryLevelChartModel(
        inputsWith({chartSample(50, 50), chartSample(100, 50), chartSample(110, 51)}), true).timeLabels();
    ASSERT_TRUE(twoMinutes);
    EXPECT_EQ(twoMinutes->first, "12:00 AM");
    EXPECT_EQ(twoMinutes->middle, "12:01 AM");
    EXPECT_EQ(twoMinutes->last, "");

    // Two samples at one time span nothing, so there is no axis to label, just as with a single
    // sample.
    EXPECT_FALSE(BatteryLevelChartModel(inputsWith({chartSample(5, 50), chartSample(5, 51)}), true)
                     .timeLabels());
    EXPECT_FALSE(BatteryLevelChartModel(inputsWith({chartSample(5, 50)}), true).timeLabels());
}

// With a forward forecast, a fifth of the plot's width is added to the fixed 48. At 392 the plot
// is 392 - 44 - 48 = 300 wide, so the padding is 48 + 60 = 108. At 92 nothing is left for the
// plot, and at 0 the negative width counts as zero, so both stay at 48.
TEST(BatteryLevelChartModelTest, TimeRowPaddingLeavesTheForecastPartFree) {
    auto inputs = inputsWith(levels({50, 51}));
    EXPECT_DOUBLE_EQ(BatteryLevelChartModel(inputs, true).timeRowTrailingPadding(392), 48);
    inputs.pelmoxForecast = forecastLine({{60, 51}, {3600, 80}}, "Full in 1h");
    const BatteryLevelChartModel forward(inputs, true);
    EXPECT_DOUBLE_EQ(forward.timeRowLeadingPadding(), 44);
    EXPECT_DOUBLE_EQ(forward.timeRowTrailingPadding(0), 48);
    EXPECT_DOUBLE_EQ(forward.timeRowTrailingPadding(92), 48);
    EXPECT_DOUBLE_EQ(forward.timeRowTrailingPadding(392), 108);
}

// Captions do not need a drawable line: the system's forecast has no points, and the other ends at
// 30 s, before the last sample at 60 s, yet both are listed. Their order is fixed and does not
// follow the order in which the inputs were set.
TEST(BatteryLevelChartModelTest, ForecastCaptionsShowEveryGivenForecast) {
    auto inputs = inputsWith(levels({50, 51}));
    EXPECT_TRUE(BatteryLevelChartModel(inputs, true).forecastCaptions().empty());
    inputs.systemForecast = ForecastSeries{{}, {}, {}, "Empty in 3h"};
    inputs.pelmoxForecast = forecastLine({{0, 50}, {30, 49}}, "Empty in 2h 40m");
    const auto captions = BatteryLevelChartModel(inputs, true).forecastCaptions();
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].text, "Pelmox · Empty in 2h 40m");
    EXPECT_EQ(captions[0].color, ThemeColors::forecast());
    EXPECT_EQ(captions[1].text, "macOS · Empty in 3h");
    EXPECT_EQ(captions[1].color, ThemeColors::teal());
}

}  // namespace
}  // namespace pelmox
