/*
 * Checks the caption that tells how much of a period was recorded, and the adjustment that lets it
 * count readings already on screen. textContent() turns a coverage summary and an optional note
 * into visible and spoken text. drawnCoverage() raises the collected time of a stored summary to
 * what the drawn samples cover and takes the difference from the missing time. Sleep stays outside
 * both sums.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "ViewModels/Charts/HistoricalCoverageText.h"

namespace pelmox {
namespace {

// The arguments are seconds. Collected plus missing is the observable time, the base of the
// percentage.
HistoricalCoverageSummary coverage(double collected, double missing, double sleeping = 0) {
    HistoricalCoverageSummary summary;
    summary.collectedSeconds = collected;
    summary.missingSeconds = missing;
    summary.sleepingSeconds = sleeping;
    return summary;
}

// The share is collected / (collected + missing): 125 of 1000 s is 12.5%, rounded to 13%. Two
// hours of sleep do not lower a full hour collected, and an observable time of zero reads as 0%.
TEST(HistoricalCoverageTextTest, CaptionAndSpokenValue) {
    const struct {
        const char* name;
        HistoricalCoverageSummary summary;
        std::optional<std::string> note;
        const char* visible;
        const char* spoken;
    } cases[] = {
        {"an eighth rounds half away", coverage(125, 875), std::nullopt,
         "13% collected · sleep excluded", "13 percent collected, sleep excluded"},
        {"all collected, sleep not counted", coverage(3600, 0, 7200), std::nullopt,
         "100% collected · sleep excluded", "100 percent collected, sleep excluded"},
        {"nothing observable", coverage(0, 0, 600), std::nullopt, "0% collected · sleep excluded",
         "0 percent collected, sleep excluded"},
        {"with a note", coverage(3, 1), std::string("estimated rails"),
         "75% collected · estimated rails · sleep excluded",
         "75 percent collected, estimated rails, sleep excluded"},
        {"an empty note is no note", coverage(1, 1), std::string(), "50% collected · sleep excluded",
         "50 percent collected, sleep excluded"},
    };
    for (const auto& row : cases) {
        const auto content = HistoricalCoverageText::textContent(row.summary, row.note);
        EXPECT_EQ(content.visible, row.visible) << row.name;
        EXPECT_EQ(content.accessibilityValue, row.spoken) << row.name;
    }
}


// Samples `step` seconds apart, the one at `gapAt` marked as following a gap, each with the
// observed time `observed` of a stored reading.
PowerSampleList drawnEvery(double step, int count, std::optional<int> gapAt = std::nullopt,
                           std::optional<double> observed = std::nullopt) {
    std::vector<PowerSample> samples;
    for (int i = 0; i < count; ++i) {
        PowerSample sample;
        // Going through whole milliseconds allows fractional steps; anything finer is cut off.
        sample.timestamp = WallTime{} + std::chrono::milliseconds(static_cast<std::int64_t>(i * step * 1000));
        // An empty optional equals no index, so by default no sample is marked.
        sample.precededByGap = gapAt == i;
        sample.observedDurationS = observed;
        samples.push_back(sample);
    }
    return PowerSampleList(samples);
}

// The caption counts what the chart draws: in the first minutes the live readings are drawn
// before the history holds them.
TEST(HistoricalCoverageTextTest, TheCaptionCountsWhatTheChartDraws) {
    // The larger of stored and drawn time counts, up to the observable time. 31 samples 2 s apart
    // draw 30 intervals, or 60 s, and leave 540 of 600 s missing. Stored 300 s beat those 60 s,
    // and 600 s drawn are cut to an observable 100 s. A marked sample drops the interval before
    // it, giving 58 s. Intervals of 400 s count for nothing. Samples with an observed time add
    // that instead of their spacing: 4 * 10 s, not 180 s.
    const struct {
        const char* name;
        std::optional<HistoricalCoverageSummary> stored;
        PowerSampleList drawn;
        std::optional<double> collected;  // none: no summary
        double missing;
    } cases[] = {
        {"a minute drawn, nothing stored yet", coverage(0, 600), drawnEvery(2, 31), 60, 540},
        {"the history holds more than is drawn", coverage(300, 300), drawnEvery(2, 31), 300, 300},
        {"drawn beyond the observable time", coverage(0, 100, 500), drawnEvery(2, 301), 100, 0},
        {"a gap in the drawing is not collected", coverage(0, 600), drawnEvery(2, 31, 10), 58, 542},
        {"samples further apart than a gap", coverage(0, 3600), drawnEvery(400, 5), 0, 3600},
        {"one sample draws no time", coverage(0, 600), drawnEvery(2, 1), 0, 600},
        {"stored readings count their own observed time", coverage(0, 600), drawnEvery(60, 4, std::nullopt, 10),
         40, 560},
        {"no summary yet", std::nullopt, drawnEvery(2, 31), std::nullopt, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto told = HistoricalCoverageText::drawnCoverage(row.stored, row.drawn);
        ASSERT_EQ(told.has_value(), row.collected.has_value());
        // Without a stored summary there is no result, and row.stored must not be dereferenced
        // below.
        if (!told) continue;
        EXPECT_DOUBLE_EQ(told->collectedSeconds, *row.collected);
        EXPECT_DOUBLE_EQ(told->missingSeconds, row.missing);
        // Sleep passes through unchanged, even where drawn time exceeds the observable time.
        EXPECT_DOUBLE_EQ(told->sleepingSeconds, row.stored->sleepingSeconds);
    }
}

}  // namespace
}  // namespace pelmox
