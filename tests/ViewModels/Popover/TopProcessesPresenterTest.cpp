/*
 * Checks the popover's list of processes by power draw: which ones get a row, in what order and
 * with what figures, and the texts that name the time window. The draw comes from each process's
 * series of points, the energy from a separate map of summaries under the same name.
 */
#include <gtest/gtest.h>

#include <string>

#include "Models/History/UnixTime.h"
#include "ViewModels/Popover/TopProcessesPresenter.h"

namespace pelmox {
namespace {

// Two minutes of readings every 30 s at a steady `watts`.
std::vector<EnergySeriesPoint> steady(double watts) {
    const WallTime start = *dateFromUnixSeconds(1767225600);
    std::vector<EnergySeriesPoint> points;
    for (int i = 0; i <= 4; ++i) points.emplace_back(start + std::chrono::seconds(30 * i), watts);
    return points;
}

// Twelve processes: eight rows, the highest draw first; equal draws by energy from summaries.
TEST(TopProcessesPresenterTest, EightRowsByPresentDrawThenEnergy) {
    EnergySeries data;
    // p0 to p11 draw 0.5 to 11.5 W. With the two ties and idle that makes 15 series, well over the
    // eight rows.
    for (int i = 0; i < 12; ++i) data["p" + std::to_string(i)] = steady(0.5 + i);
    data["tieLow"] = steady(20);
    data["tieHigh"] = steady(20);
    data["idle"] = steady(0.04);
    EnergySummaries summaries;
    for (const auto& [name, points] : data) summaries[name].energyWh = 1;
    // Both ties draw 20 W, so energy decides: 5 Wh puts tieHigh above tieLow with 1 Wh.
    summaries["tieHigh"].energyWh = 5;

    const auto rows = TopProcessesPresenter::rows(data, summaries);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (TopProcessesPresenter::Row{"tieHigh", "5.00 Wh", "20.0"}));
    EXPECT_EQ(rows[1].label, "tieLow");
    EXPECT_EQ(rows[2], (TopProcessesPresenter::Row{"p11", "1.00 Wh", "11.5"}));
    // After the two ties come p11 down to p6, which fills the eighth row.
    EXPECT_EQ(rows[7].label, "p6");

    // A tiny draw without a summary still gets a row; 0.04 W prints as 0.0.
    const auto idle = TopProcessesPresenter::rows({{"idle", steady(0.04)}}, {});
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0].now, "0.0");
    EXPECT_TRUE(TopProcessesPresenter::rows({}, {}).empty());
}

TEST(TopProcessesPresenterTest, CaptionAndEnergyTipNameTheSameWindow) {
    const struct {
        HistoryTimeScale scale;
        const char* label;
    } cases[] = {
        {HistoryTimeScale::tenMinutes, "last 10 min"}, {HistoryTimeScale::oneHour, "last hour"},
        {HistoryTimeScale::twelveHours, "last 12 hours"}, {HistoryTimeScale::today, "last 24 hours"},
        {HistoryTimeScale::sevenDays, "last 7 days"}, {HistoryTimeScale::thirtyDays, "last 30 days"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(TopProcessesPresenter::caption(row.scale),
                  std::string("Sorted by current draw \u00B7 energy over ") + row.label);
        EXPECT_EQ(TopProcessesPresenter::energyTip(row.scale),
                  std::string("Total energy this app consumed over the selected time window (") +
                      row.label + ").");
    }
}

}  // namespace
}  // namespace pelmox
