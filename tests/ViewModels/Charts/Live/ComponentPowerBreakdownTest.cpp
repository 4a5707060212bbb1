/*
 * Checks how one set of power readings becomes the rows, stacked-bar segments and summary texts of
 * a breakdown. Each test fills a ComponentPowerInputs, builds a Breakdown from it and asks that
 * object for its lists, so no state passes from test to test. Several tests start from the same
 * 7.5 W reading, which keeps the sums easy to follow by hand. Rows are compared as the text a user
 * would read, so the rounding and the units are checked along with the arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"

namespace pelmox {
namespace {

using Breakdown = ComponentPowerBreakdown;

// 1.2 + 2.0 CPU, 3 GPU, 0.5 ANE, 0.8 RAM: a SoC sum of 7.5 W.
ComponentPower reading(bool cpuAndMemory = true) {
    // The CPU and memory watts stay filled in even when the flag is false. A case can then tell a
    // hidden row from a lower sum: the CPU and RAM rows go, the 7.5 W stays.
    return {.ecpuWatts = 1.2, .pcpuWatts = 2.0, .gpuWatts = 3.0, .aneWatts = 0.5, .dramWatts = 0.8,
            .cpuAndMemoryAvailable = cpuAndMemory};
}

// Keeps the order of the rows, so comparing the result with a list also catches a misplaced,
// missing or extra row.
std::vector<std::string> labels(const std::vector<Breakdown::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.label);
    return out;
}

// Takes the first row with the label. A missing row gives a text that no expectation uses, so the
// check fails with a readable message.
std::string valueOf(const std::vector<Breakdown::Row>& rows, const std::string& label) {
    for (const auto& row : rows) {
        if (row.label == label) return row.value;
    }
    return "<no row>";
}

TEST(ComponentPowerBreakdownTest, WithoutAReadingOnlyTheWaitingMessageShows) {
    ComponentPowerInputs inputs;
    // The average and the rails are given while componentPower stays unset, which shows that the
    // component reading alone decides on the empty state.
    inputs.averageWatts = 12;
    inputs.systemPowerRails = SystemPowerRails{.systemTotalWatts = 20.0, .dcInWatts = 30.0};
    const Breakdown breakdown(inputs);
    EXPECT_TRUE(breakdown.showsEmptyState());
    EXPECT_EQ(Breakdown::emptySymbol, "cpu");
    EXPECT_EQ(Breakdown::emptyTitle, "Waiting for component power data…");
    EXPECT_EQ(Breakdown::emptyDetail, "Per-component readings sample every 5 seconds on Apple Silicon.");
}

TEST(ComponentPowerBreakdownTest, AFullReadingListsComponentsRailsAndOtherInOrder) {
    ComponentPowerInputs inputs;
    inputs.componentPower = reading();
    inputs.systemPowerRails = SystemPowerRails{.systemTotalWatts = 14.0,
                                               .thunderboltLeftWatts = 0.06,
                                               .thunderboltRightWatts = 1.5,
                                               .pdBrightnessWatts = 2.0};
    const Breakdown breakdown(inputs);
    EXPECT_FALSE(breakdown.showsEmptyState());
    // The rails shown as rows count as measured: 7.5 + 0.06 + 1.5 + 2.0 = 11.06 W. Other is what
    // the 14 W total leaves, 2.94 W, compared with a tolerance because the subtraction is not
    // exact in binary.
    EXPECT_DOUBLE_EQ(breakdown.measuredWatts(), 7.5 + 0.06 + 1.5 + 2.0);
    EXPECT_DOUBLE_EQ(*breakdown.systemTotalWatts(), 14.0);
    EXPECT_NEAR(*breakdown.otherWatts(), 14.0 - 11.06, 1e-12);

    const auto rows = breakdown.componentRows();
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"CPU", "GPU", "Neural Engine", "RAM", "Thunderbolt L",
                                                      "Thunderbolt R", "Display Backlight", "Other"}));
    // The CPU row joins both core readings, 1.2 + 2.0 = 3.20 W.
    const std::vector<std::string> values{"3.20W", "3.00W", "0.50W", "0.80W", "0.06W", "1.50W", "2.00W", "2.94W"};
    const std::vector<Color> colors{ThemeColors::blue(), ThemeColors::purple(), ThemeColors::silver(),
                                    ThemeColors::rust(), ThemeColors::teal(),   ThemeColors::teal(),
                                    ThemeColors::gold(), ThemeColors::beige()};
    // One index serves both componentRows() and components(), so the two lists have to keep the
    // same order for a colour to match its row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value, values[i]) << rows[i].label;
        EXPECT_EQ(breakdown.components()[i].color, colors[i]) << rows[i].label;
        EXPECT_FALSE(rows[i].tip.empty()) << rows[i].label;
    }
    EXPECT_EQ(rows[0].accessibilityLabel(), "CPU, 3.20W");
    EXPECT_EQ(labels(breakdown.summaryRows()), (std::vector<std::string>{"System Total", "Average", "Session", "Lifetime"}));
    EXPECT_EQ(valueOf(breakdown.summaryRows(), "System Total"), "14.00W");
}

// Rows of the edge cases: which components show and what "System Total" says.
TEST(ComponentPowerBreakdownTest, SystemTotalAndOtherByWhatIsKnown) {
    // The total as text and the total of the bar are separate fields because they can differ:
    // without CPU readings or any other total the summary shows a dash, while the bar still scales
    // to 7.5 W.
    struct Case {
        const char* name;
        bool cpuAndMemory;
        std::optional<double> railTotal;
        std::optional<double> consumption;
        std::vector<std::string> rows;
        std::string total;
        double barTotal;
    };
    // The rail total comes before the consumption (11 beats 30), and the measured sum is used when
    // neither is known. A total below the measured sum is raised to it, so 6 W becomes 7.50W.
    // Other needs both the CPU readings and a total from elsewhere, otherwise there is nothing to
    // subtract from.
    const Case cases[] = {
        // Measured still counts the CPU and memory watts the rows leave out.
        {"no cpu, nothing else", false, std::nullopt, std::nullopt, {"GPU", "Neural Engine"}, "—", 7.5},
        {"no cpu, consumption", false, std::nullopt, 9.0, {"GPU", "Neural Engine"}, "9.00W", 9.0},
        {"no cpu, rail total", false, 10.0, std::nullopt, {"GPU", "Neural Engine"}, "10.00W", 10.0},
        {"cpu, nothing else", true, std::nullopt, std::nullopt, {"CPU", "GPU", "Neural Engine", "RAM"}, "7.50W", 7.5},
        {"cpu, consumption", true, std::nullopt, 12.0, {"CPU", "GPU", "Neural Engine", "RAM", "Other"}, "12.00W", 12.0},
        {"rail total wins", true, 11.0, 30.0, {"CPU", "GPU", "Neural Engine", "RAM", "Other"}, "11.00W", 11.0},
        {"rail total below measured", true, 6.0, std::nullopt, {"CPU", "GPU", "Neural Engine", "RAM", "Other"}, "7.50W", 7.5},
    };
    for (const auto& c : cases) {
        ComponentPowerInputs inputs;
        inputs.componentPower = reading(c.cpuAndMemory);
        inputs.systemConsumption_W = c.consumption;
        // Without a rail total the rails keep their default, so the next source in line gets its
        // turn.
        if (c.railTotal) inputs.systemPowerRails = SystemPowerRails{.systemTotalWatts = c.railTotal};
        const Breakdown breakdown(inputs);
        EXPECT_EQ(labels(breakdown.componentRows()), c.rows) << c.name;
        EXPECT_EQ(valueOf(breakdown.summaryRows(), "System Total"), c.total) << c.name;
        EXPECT_DOUBLE_EQ(breakdown.barTotalWatts(), c.barTotal) << c.name;
    }
}

TEST(ComponentPowerBreakdownTest, OtherAtZeroKeepsItsRowButGetsNoSegment) {
    ComponentPowerInputs inputs;
    inputs.componentPower = reading();
    // 6 W is less than the measured 7.5 W, so the remainder would be -1.5 W; it is held at zero.
    // The row stays because a total is known, but a zero share adds no segment.
    inputs.systemPowerRails = SystemPowerRails{.systemTotalWatts = 6.0};
    const Breakdown breakdown(inputs);
    EXPECT_EQ(valueOf(breakdown.componentRows(), "Other"), "0.00W");
    EXPECT_EQ(breakdown.barSegments(300).size(), 4u);  // CPU, GPU, ANE, RAM
}

TEST(ComponentPowerBreakdownTest, RailRowsAppearOnlyAboveTheirThresholds) {
    struct Case {
        std::optional<double> left, right, backlight;
        std::vector<std::string> extra;
    };
    // The limits themselves are excluded: 0.05 W hides a Thunderbolt row and 0.051 W shows it, and
    // the backlight behaves the same around 0.01 W. NaN and negative readings hide their row too,
    // as a missing one does.
    const Case cases[] = {
        {0.05, 0.05, 0.01, {}},
        {0.06, std::nullopt, std::nullopt, {"Thunderbolt L"}},
        {std::nullopt, 0.051, 0.011, {"Thunderbolt R", "Display Backlight"}},
        {std::nan(""), -1.0, 0.0, {}},
    };
    for (const auto& c : cases) {
        ComponentPowerInputs inputs;
        // Leaving out CPU and RAM makes the fixed part just two rows, with no Other, so whatever
        // follows them comes from the rails.
        inputs.componentPower = reading(false);
        inputs.systemPowerRails = SystemPowerRails{.thunderboltLeftWatts = c.left,
                                                   .thunderboltRightWatts = c.right,
                                                   .pdBrightnessWatts = c.backlight};
        std::vector<std::string> expected{"GPU", "Neural Engine"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(labels(Breakdown(inputs).componentRows()), expected);
    }
}

TEST(ComponentPowerBreakdownTest, SegmentsShareTheBarWithOnePointBetweenThem) {
    ComponentPowerInputs inputs;
    // 0 W GPU keeps its row but takes no space; a tiny ANE share still gets 2 points.
    inputs.componentPower = ComponentPower{.ecpuWatts = 1, .pcpuWatts = 3, .gpuWatts = 0, .aneWatts = 0.001,
                                           .dramWatts = 1, .cpuAndMemoryAvailable = true};
    // The 10 W total over 200 points gives 20 points per watt. CPU takes 4 × 20 = 80 from 0, the
    // Neural Engine starts one point later at 81 with its minimum of 2, and RAM starts at 83 + 1 =
    // 84 with 20.
    inputs.systemConsumption_W = 10.0;
    const Breakdown breakdown(inputs);
    EXPECT_EQ(labels(breakdown.componentRows()), (std::vector<std::string>{"CPU", "GPU", "Neural Engine", "RAM", "Other"}));
    const auto segments = breakdown.barSegments(200);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0], (Breakdown::Segment{0, 80, ThemeColors::blue()}));
    EXPECT_EQ(segments[1], (Breakdown::Segment{81, 2, ThemeColors::silver()}));
    EXPECT_EQ(segments[2], (Breakdown::Segment{84, 20, ThemeColors::rust()}));
    // Other starts at 84 + 20 + 1 = 105. Its 10 - 5.001 = 4.999 W comes from a subtraction, hence
    // the tolerance where the segments before it match exactly.
    EXPECT_NEAR(segments[3].x, 105, 1e-9);
    EXPECT_NEAR(segments[3].width, 200 * 4.999 / 10, 1e-9);
    EXPECT_EQ(segments[3].color, ThemeColors::beige());
}

TEST(ComponentPowerBreakdownTest, NoBarWithoutPositiveTotal) {
    ComponentPowerInputs inputs;
    inputs.componentPower = ComponentPower::zero;
    const Breakdown zero(inputs);
    EXPECT_FALSE(zero.showsBar());
    EXPECT_TRUE(zero.barSegments(200).empty());
    // An infinite reading makes the total infinite as well, and infinity divided by infinity is
    // NaN. The segment must still get a finite width.
    inputs.componentPower = ComponentPower{.gpuWatts = std::numeric_limits<double>::infinity()};
    const auto segments = Breakdown(inputs).barSegments(200);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].width, 200);  // ends at the bar's edge
}

TEST(ComponentPowerBreakdownTest, SummaryTextsForMissingValues) {
    ComponentPowerInputs inputs;
    inputs.componentPower = reading();
    // Only the session energy is known here. The missing average reads as a dash, the missing
    // lifetime as still loading, and 0.25 Wh is below one watt-hour and so is written in mWh.
    inputs.sessionEnergy_Wh = 0.25;
    const auto missing = Breakdown(inputs).summaryRows();
    EXPECT_EQ(valueOf(missing, "Average"), "—");
    EXPECT_EQ(valueOf(missing, "Session"), "250 mWh");
    EXPECT_EQ(valueOf(missing, "Lifetime"), "Loading…");
    inputs.averageWatts = 12.346;
    // From the thousands on the unit changes: 1234 Wh is written as 1.23 kWh.
    inputs.lifetimeEnergy_Wh = 1234;
    const auto known = Breakdown(inputs).summaryRows();
    EXPECT_EQ(valueOf(known, "Average"), "12.35W");
    EXPECT_EQ(valueOf(known, "Lifetime"), "1.23 kWh");
}

TEST(ComponentPowerBreakdownTest, FlowRowsFollowTheRailsAndTheChargeDirection) {
    ComponentPowerInputs inputs;
    inputs.componentPower = reading();
    EXPECT_TRUE(Breakdown(inputs).flowRows().empty());
    // A system total says nothing about DC In or the battery, so having rails is not enough to get
    // a flow row.
    inputs.systemPowerRails = SystemPowerRails{.systemTotalWatts = 12.0};
    EXPECT_TRUE(Breakdown(inputs).flowRows().empty());

    struct Case {
        std::optional<bool> charging;
        const char* label;
    };
    // The watts stay at -4.2 in all three turns, so the label can only come from
    // batteryIsCharging, not from the sign of the reading.
    for (const auto& c : {Case{true, "Battery (charging)"}, Case{false, "Battery (draining)"}, Case{std::nullopt, "Battery"}}) {
        inputs.batteryIsCharging = c.charging;
        inputs.systemPowerRails = SystemPowerRails{.batteryWatts = -4.2, .dcInWatts = 31.0};
        const auto rows = Breakdown(inputs).flowRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].label, "DC In");
        EXPECT_EQ(rows[0].value, "31.00W");
        EXPECT_EQ(rows[1].label, c.label);
        EXPECT_EQ(rows[1].value, "-4.20W");  // the sign it has, whatever the label says
    }
    // The last turn of the loop left batteryIsCharging at nullopt, which is why the plain label is
    // expected here. Without a DC In reading that row goes and Battery stands alone.
    inputs.systemPowerRails = SystemPowerRails{.batteryWatts = 5.0};
    EXPECT_EQ(labels(Breakdown(inputs).flowRows()), (std::vector<std::string>{"Battery"}));
}

}  // namespace
}  // namespace pelmox
