/*
 * Checks how per-cell voltages, resistances and capacities become one row per cell and a single
 * verdict on balance. The presenter compares readings with the mean of their own list, both to
 * mark a high resistance and to judge the spread. Lists may differ in length or be empty, and the
 * rows must cope with the gaps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/CellHealthPresenter.h"

namespace pelmox {
namespace {

// The same index in each list means the same cell; units are volts, milliohms and milliamp hours.
CellHealth cells(std::vector<double> voltages, std::vector<std::int64_t> resistances,
                 std::vector<std::int64_t> qmax) {
    return {std::move(voltages), std::move(resistances), std::move(qmax)};
}

TEST(CellHealthPresenterTest, RowsCoverTheLongestListAndMarkHighResistance) {
    // The mean covers the two known resistances, 25, and the limit is 1.2 times that, 30, which a
    // cell must exceed to be marked.
    const auto presenter = CellHealthPresenter::from(cells({4.0, 4.1, 4.2}, {20, 30}, {5100, 5000, 4990}));
    ASSERT_EQ(presenter.rows.size(), 3u);
    EXPECT_EQ(presenter.rows[0].label, "Cell 1:");
    EXPECT_EQ(presenter.rows[0].readings, "4.00V | 20mΩ | 5100mAh");
    EXPECT_FALSE(presenter.rows[0].highResistance);
    EXPECT_EQ(presenter.rows[0].accessibilityLabel,
              "Cell 1, 4.00 volts, 20 milliohms, 5100 milliamp hours");
    // avgR = 25: 30 > 30 does not hold.
    EXPECT_FALSE(presenter.rows[1].highResistance);
    EXPECT_EQ(presenter.rows[2].readings, "4.20V | — | 4990mAh") << "no resistance, never high";
    EXPECT_FALSE(presenter.rows[2].highResistance);
    EXPECT_EQ(presenter.rows[2].tip,
              "Cell 3 readings: voltage (charge level), resistance (health indicator — lower is "
              "better), and capacity.");
}

TEST(CellHealthPresenterTest, VerdictAndHighResistanceFollowTheMeans) {
    struct Case {
        const char* name;
        CellHealth cells;
        std::string verdict;
        std::vector<bool> high;
    };
    // The verdict goes by the deviation from the mean: 3.9 and 4.3 average 4.1, and 0.2 / 4.1 is
    // 4.9 %, still balanced; 3.8 and 4.3 average 4.05, and 0.25 / 4.05 is 6.2 %. Empty lists have
    // no mean and count as balanced.
    const Case cases[] = {
        {"resistances 20, 20, 30: the third is high and deviates 28.6 %",
         cells({4.1, 4.1, 4.1}, {20, 20, 30}, {}), "Imbalanced ⚠", {false, false, true}},
        {"voltages within 2.4 %", cells({4.0, 4.1, 4.2}, {20, 20, 20}, {}), "Balanced ✓",
         {false, false, false}},
        {"voltages 4.9 % each", cells({3.9, 4.3}, {}, {}), "Balanced ✓", {false, false}},
        {"voltages 6.2 % each", cells({3.8, 4.3}, {}, {}), "Imbalanced ⚠", {false, false}},
        {"empty lists", cells({}, {}, {}), "Balanced ✓", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto presenter = CellHealthPresenter::from(c.cells);
        EXPECT_EQ(presenter.verdict, c.verdict);
        EXPECT_EQ(presenter.verdictColor,
                  c.verdict == "Balanced ✓" ? ThemeColors::green() : ThemeColors::orange());
        std::vector<bool> high;
        for (const auto& row : presenter.rows) high.push_back(row.highResistance);
        EXPECT_EQ(high, c.high);
    }
    // The spoken label skips missing readings, where the visible text puts a dash.
    EXPECT_EQ(CellHealthPresenter::from(cells({}, {20, 20, 30}, {})).rows[2].accessibilityLabel,
              "Cell 3, 30 milliohms, high resistance");
}

}  // namespace
}  // namespace pelmox
