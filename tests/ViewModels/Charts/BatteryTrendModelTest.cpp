/*
 * Checks the numbers and texts behind the battery trend chart without drawing anything. Small
 * builders turn plain value lists into log entries one day apart, and two helpers wrap those in a
 * health or a cycle model. The tests then compare axis bounds, grid steps, date labels, forecast
 * insets, readouts and spoken summaries with literal results. Merging entries by day and caching
 * the merged list are tested directly on BatteryTrendDays. Grouping and date labels depend on the
 * local time zone, so the fixture sets it to UTC before each test body.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Models/History/UnixTime.h"
#include "Support/ScopedTimeZone.h"
#include "ViewModels/Charts/BatteryTrendModel.h"

namespace pelmox {
namespace {

constexpr double kDay = 86400;
// 2025-01-05 12:00 UTC.
constexpr double kNoonJan5 = 1736078400;

// Dereferences the conversion result unchecked, so callers must pass seconds that
// dateFromUnixSeconds can convert.
WallTime at(double unix) { return *dateFromUnixSeconds(unix); }

// The nominal capacity follows from the health so the two agree: 90 percent of the 5000 design
// gives 90 * 50 = 4500. The cast drops any fraction.
CapacityLogEntry logEntry(double unix, double health, std::int64_t cycles = 100) {
    CapacityLogEntry entry;
    entry.timestamp = at(unix);
    entry.healthPct = health;
    entry.cycleCount = cycles;
    entry.nominalCapacity_mAh = static_cast<std::int64_t>(health * 50);
    entry.designCapacity_mAh = 5000;
    return entry;
}

// One entry per day from Jan 5 on.
std::vector<CapacityLogEntry> healthDays(std::vector<double> values) {
    std::vector<CapacityLogEntry> days;
    // Starting at noon and stepping by 86400 seconds puts each value on its own calendar day in
    // UTC, so n values mean n distinct days.
    for (std::size_t i = 0; i < values.size(); ++i) days.push_back(logEntry(kNoonJan5 + i * kDay, values[i]));
    return days;
}

// Health stays at 90 throughout, so the cycle counts are what varies between days.
std::vector<CapacityLogEntry> cycleDays(std::vector<std::int64_t> values) {
    std::vector<CapacityLogEntry> days;
    for (std::size_t i = 0; i < values.size(); ++i) days.push_back(logEntry(kNoonJan5 + i * kDay, 90, values[i]));
    return days;
}

// The present value is passed apart from the log. Left null, the model reads the last logged day
// instead: days 91 and 90 show "90%", but with a present value of 87 they show "87%".
BatteryTrendModel healthModel(std::vector<CapacityLogEntry> days, std::optional<double> current = std::nullopt,
                              std::optional<ForecastSeries> forecast = std::nullopt) {
    return BatteryTrendModel(BatteryTrendKind::health, std::move(days), current, std::move(forecast));
}

// The design count comes before the present count here, so cycleModel({}, 1000, 312) means 312
// cycles against a design of 1000.
BatteryTrendModel cycleModel(std::vector<CapacityLogEntry> days, std::optional<std::int64_t> design,
                             std::optional<double> current = std::nullopt) {
    return BatteryTrendModel(BatteryTrendKind::cycles, std::move(days), current, std::nullopt, design);
}

class BatteryTrendModelTest : public ::testing::Test {
  protected:
    // Built before each test body and destroyed after it. Without a fixed zone, day grouping and
    // labels such as "Jan 5" would vary with the machine running the test.
    test::ScopedTimeZone zone_{"UTC"};
};

TEST_F(BatteryTrendModelTest, DedupKeepsTheLastEntryGivenForEachLocalDayOldestFirst) {
    // Given newest first, with two entries on Jan 6: the one given later survives, whatever its time.
    const std::vector<CapacityLogEntry> entries{
        logEntry(kNoonJan5 + 2 * kDay, 88), logEntry(kNoonJan5 + kDay + 3600, 89.5),
        logEntry(kNoonJan5 + kDay - 3600, 89.1), logEntry(kNoonJan5, 90)};
    // The Jan 6 entries are stamped 13:00 (89.5) and 11:00 (89.1). The 11:00 one stands later in
    // the list, so 89.1 wins, which shows that list position decides and not the stamp.
    const auto days = BatteryTrendDays::dedupByDay(entries);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].healthPct, 90);
    EXPECT_EQ(days[1].healthPct, 89.1);
    EXPECT_EQ(days[2].healthPct, 88);

    // Days are local: 23:30 and 00:30 in New York are two days there, one day in UTC.
    const double lateJan5NewYork = 1736137800;  // 2025-01-06 04:30 UTC
    const std::vector<CapacityLogEntry> aroundMidnight{logEntry(lateJan5NewYork, 90),
                                                       logEntry(lateJan5NewYork + 3600, 89)};
    EXPECT_EQ(BatteryTrendDays::dedupByDay(aroundMidnight).size(), 1u);
    // Overrides the fixture's zone until the end of the test, so the UTC expectation has to come
    // before it. The same two entries then count as two days instead of one.
    test::ScopedTimeZone newYork("America/New_York");
    EXPECT_EQ(BatteryTrendDays::dedupByDay(aroundMidnight).size(), 2u);
}

TEST_F(BatteryTrendModelTest, DaysAreRebuiltWheneverTheLogDiffersNotOnlyItsCount) {
    BatteryTrendDays days;
    auto log = healthDays({92, 91});
    days.update(log);
    days.update(log);
    // The second update gets an equal log and must reuse the first result, so the count stays at
    // one.
    EXPECT_EQ(days.rebuildCount(), 1u);

    // The changes are applied one after another to the same log, so each is compared with the
    // state the previous one left. Moving a stamp by five minutes, from 12:00 to 12:05, leaves the
    // day grouping as it was and still has to cause a rebuild.
    struct Change {
        const char* name;
        void (*apply)(std::vector<CapacityLogEntry>&);
    };
    const Change changes[] = {
        {"today's row updated in place", [](auto& l) { l.back().healthPct = 90.5; }},
        {"today's cycle count", [](auto& l) { l.back().cycleCount += 1; }},
        {"last stamp moves", [](auto& l) { l.back().timestamp += std::chrono::minutes(5); }},
        {"first stamp moves (retention)", [](auto& l) { l.front().timestamp += std::chrono::minutes(5); }},
        {"one more row", [](auto& l) { l.push_back(logEntry(kNoonJan5 + 2 * kDay, 90)); }},
    };
    for (const auto& change : changes) {
        const std::size_t before = days.rebuildCount();
        change.apply(log);
        const auto& shown = days.update(log);
        EXPECT_EQ(days.rebuildCount(), before + 1) << change.name;
        // A higher count alone would not show that the returned rows are fresh, so the last row is
        // compared with the changed log too.
        EXPECT_EQ(shown.back().healthPct, log.back().healthPct) << change.name;
    }
}

TEST_F(BatteryTrendModelTest, HealthBoundsGridAndNewBattery) {
    struct Case {
        const char* name;
        std::vector<double> values;
        BatteryTrendAxis axis;
        double step;
        const char* upper;
        const char* lower;
    };
    // The axis lists bottom, top and range. The expected bounds fit a margin of 2 on both sides,
    // rounded outward and kept within 0 to 100: 86.4 - 2 = 84.4 gives 84, and 92.7 + 2 = 94.7
    // gives 95. For 101.5 the bottom is 99, still under the capped top of 100, so the cap holds.
    // For 102 the bottom is already 100, so the top is left uncapped at 106.
    const Case cases[] = {
        {"worn", {86.4, 92.7}, {84, 95, 11}, 5, "95%", "84%"},
        {"near new", {97.5, 99.9}, {95, 100, 5}, 2, "100%", "95%"},
        {"capped at 100", {99, 100}, {97, 100, 3}, 2, "100%", "97%"},
        {"floor at 0", {1, 3}, {0, 5, 5}, 2, "5%", "0%"},
        // A new battery above 100 %: the capped top would sit at or under the bottom.
        {"new battery at 103", {103, 103}, {101, 105, 4}, 2, "105%", "101%"},
        {"new battery 102 to 104", {102, 104}, {100, 106, 6}, 2, "106%", "100%"},
        {"101.5 keeps the cap", {101.5, 101.5}, {99, 100, 1}, 2, "100%", "99%"},
    };
    for (const auto& c : cases) {
        const auto model = healthModel(healthDays(c.values));
        // The axis is optional and is dereferenced below, so a missing one has to end the test
        // here.
        ASSERT_TRUE(model.axis()) << c.name;
        EXPECT_EQ(*model.axis(), c.axis) << c.name;
        EXPECT_EQ(model.gridStep(c.axis.range), c.step) << c.name;
        EXPECT_EQ(model.axisUpperText(), c.upper) << c.name;
        EXPECT_EQ(model.axisLowerText(), c.lower) << c.name;
    }
    EXPECT_FALSE(healthModel({}).axis());
}

TEST_F(BatteryTrendModelTest, CycleBoundsAndGridSteps) {
    struct Case {
        std::vector<std::int64_t> values;
        BatteryTrendAxis axis;
        double step;
    };
    // Here the margin is 5 counts and the bottom stops at 0: 3 and 10 give 0 to 15, not -2 to 15.
    // There is no upper cap. Ranges of 21, 101 and 501 already take the coarser steps 10, 50 and
    // 200.
    const Case cases[] = {
        {{120, 180}, {115, 185, 70}, 10},
        {{950, 1010}, {945, 1015, 70}, 10},
        {{0, 0}, {0, 5, 5}, 5},
        {{3, 10}, {0, 15, 15}, 5},
        {{100, 111}, {95, 116, 21}, 10},
        {{100, 191}, {95, 196, 101}, 50},
        {{100, 591}, {95, 596, 501}, 200},
    };
    for (const auto& c : cases) {
        const auto model = cycleModel(cycleDays(c.values), std::nullopt);
        EXPECT_EQ(*model.axis(), c.axis) << c.values.back();
        EXPECT_EQ(model.gridStep(c.axis.range), c.step) << c.values.back();
    }
    EXPECT_EQ(cycleModel(cycleDays({120, 180}), std::nullopt).axisUpperText(), "185");
}

TEST_F(BatteryTrendModelTest, DateTicksFollowTheMeasuredRowWidth) {
    // A width of zero or less falls back to three ticks. The other pairs sit on both sides of each
    // switch: 242 brings the third tick, 342 the fourth and 462 the fifth.
    const std::pair<double, int> widths[] = {{0, 3}, {-5, 3}, {50, 2}, {241, 2}, {242, 3}, {341, 3},
                                             {342, 4}, {461, 4}, {462, 5}, {2000, 5}};
    for (const auto& [width, ticks] : widths) EXPECT_EQ(BatteryTrendModel::xAxisTickCount(width), ticks) << width;

    using Indices = std::vector<std::size_t>;
    EXPECT_EQ(BatteryTrendModel::xAxisTickIndices(10, 4), (Indices{0, 3, 6, 9}));
    // Ten days have no even split into five ticks: the positions 0, 2.25, 4.5, 6.75 and 9 are cut
    // down to whole indices, and both the first and last day stay labelled. With fewer days than
    // ticks, each day gets one label.
    EXPECT_EQ(BatteryTrendModel::xAxisTickIndices(10, 5), (Indices{0, 2, 4, 6, 9}));
    EXPECT_EQ(BatteryTrendModel::xAxisTickIndices(3, 5), (Indices{0, 1, 2}));
    EXPECT_EQ(BatteryTrendModel::xAxisTickIndices(1, 3), (Indices{0}));
    EXPECT_EQ(BatteryTrendModel::xAxisTickIndices(2, 2), (Indices{0, 1}));

    const auto model = healthModel(healthDays({92, 91.5, 91, 90.4, 90}));
    // Width 0 gives three ticks, so indices 0, 2 and 4 of the five days. Width 200 gives two, the
    // first and last day.
    EXPECT_EQ(model.dateLabels(0), (std::vector<std::string>{"Jan 5", "Jan 7", "Jan 9"}));
    EXPECT_EQ(model.dateLabels(200), (std::vector<std::string>{"Jan 5", "Jan 9"}));
}

TEST_F(BatteryTrendModelTest, ForwardForecastTakesTheRightThirdOfTheDateRow) {
    const auto days = healthDays({92, 91});
    ForecastSeries ahead{{{days.front().timestamp, 92}, {days.back().timestamp + std::chrono::hours(24 * 90), 88}},
                         {}, {}, "Reaches 80% in about 2 years"};
    // This forecast ends exactly on the last logged day, so it has nothing to show beyond the data
    // and must not claim space.
    ForecastSeries behind{{{days.front().timestamp, 92}, {days.back().timestamp, 91}}, {}, {}, "Stable"};
    const auto forward = healthModel(days, std::nullopt, ahead);
    EXPECT_TRUE(forward.hasForwardForecast());
    // The forecast adds 100 to the plain inset of 59 at this width. In a row only 50 wide it adds
    // nothing.
    EXPECT_NEAR(forward.dateRowTrailingInset(402), 59 + 100, 1e-9);
    EXPECT_EQ(forward.dateRowTrailingInset(50), 59);
    EXPECT_EQ(forward.forecastReadout(), "Reaches 80% in about 2 years");
    const auto onTime = healthModel(days, std::nullopt, behind);
    EXPECT_FALSE(onTime.hasForwardForecast());
    EXPECT_EQ(onTime.dateRowTrailingInset(402), 59);
    EXPECT_FALSE(healthModel(days).forecastReadout());
}

TEST_F(BatteryTrendModelTest, ValuesAndPlaceholders) {
    EXPECT_EQ(healthModel(healthDays({91, 90})).currentValueText(), "90%");
    // A whole number prints without decimals, while 89.96 rounds to one decimal and keeps its
    // ".0". The placeholder text below uses one decimal for health even when the value is whole.
    EXPECT_EQ(healthModel(healthDays({91, 89.96})).currentValueText(), "90.0%");
    EXPECT_EQ(healthModel(healthDays({91, 90}), 87.0).currentValueText(), "87%");
    EXPECT_EQ(healthModel({}).currentValueText(), std::nullopt);

    struct Case {
        const char* name;
        BatteryTrendModel model;
        bool placeholder;
        const char* value;
        std::optional<std::string> design;
    };
    // A present value wins over the logged one: 91.24 is shown, not 90. The design text needs a
    // present count beside it, so a design of 1000 alone yields none. With two days the text comes
    // from the first, 90, while showsPlaceholder is false.
    const Case cases[] = {
        {"health, nothing", healthModel({}), true, "—", std::nullopt},
        {"health, one entry and a present value", healthModel(healthDays({90}), 91.24), true, "91.2%", std::nullopt},
        {"health, one entry", healthModel(healthDays({90})), true, "90.0%", std::nullopt},
        {"health, two days", healthModel(healthDays({90, 89})), false, "90.0%", std::nullopt},
        {"cycles, present and design", cycleModel({}, 1000, 312), true, "312", "/ 1000"},
        {"cycles, present only", cycleModel({}, std::nullopt, 312), true, "312", std::nullopt},
        {"cycles, nothing", cycleModel({}, 1000), true, "—", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.model.showsPlaceholder(), c.placeholder) << c.name;
        EXPECT_EQ(c.model.placeholderValueText(), c.value) << c.name;
        EXPECT_EQ(c.model.placeholderDesignText(), c.design) << c.name;
    }
    // Two entries of one day are one day: still the placeholder, with the later entry's value.
    const auto sameDay = BatteryTrendDays::dedupByDay({logEntry(kNoonJan5, 91), logEntry(kNoonJan5 - 3600, 90)});
    EXPECT_EQ(healthModel(sameDay).placeholderValueText(), "90.0%");

    // The cycle chart labels its last logged day; the present count is spoken.
    const auto cycles = cycleModel(cycleDays({480, 498}), std::nullopt, 500);
    EXPECT_EQ(cycles.currentValueText(), "498");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the sentence open.
    EXPECT_EQ(cycles.accessibilitySummary().rfind("Current 500 cycles", 0), 0u);
}

TEST_F(BatteryTrendModelTest, SpokenSummaries) {
    struct Case {
        BatteryTrendModel model;
        const char* text;
    };
    // Small changes count as stable: a fall of 0.8 points does, a fall of 1.1 is declining; one
    // more cycle does, two more are rising. A falling cycle count, 130 to 120, is also spoken as
    // stable. The range is ordered by size, not by time, and health is rounded to whole percents,
    // so 93.9 reads as 94.
    const Case cases[] = {
        {healthModel({}), "No data"},
        {healthModel(healthDays({95.0, 94.2})), "Current 94 percent, range 94 to 95 percent over 2 samples, trend stable"},
        {healthModel(healthDays({95.0, 93.9})), "Current 94 percent, range 94 to 95 percent over 2 samples, trend declining"},
        {healthModel(healthDays({90, 91}), 92.0), "Current 92 percent, range 90 to 91 percent over 2 samples, trend rising"},
        {cycleModel(cycleDays({120, 121}), std::nullopt), "Current 121 cycles, range 120 to 121 over 2 samples, trend stable"},
        {cycleModel(cycleDays({120, 122}), std::nullopt), "Current 122 cycles, range 120 to 122 over 2 samples, trend rising"},
        {cycleModel(cycleDays({130, 120}), 1000),
         "Current 120 cycles, range 120 to 130 over 2 samples, trend stable, design target 1000 cycles"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.model.accessibilitySummary(), c.text);
}

}  // namespace
}  // namespace pelmox
