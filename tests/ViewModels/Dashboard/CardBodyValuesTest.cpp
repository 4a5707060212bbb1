#include <gtest/gtest.h>

#include <cmath>

#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/Dashboard/CardBodyValues.h"

namespace pelmox {
namespace {

TEST(CardBodyValuesTest, TheBatteryDirectionNeedsHalfAWattEitherWay) {
    struct Case {
        double watts;
        std::optional<bool> expected;
    };
    const Case cases[] = {{0.5, true}, {-0.5, false}, {0.49, std::nullopt}, {-0.49, std::nullopt},
                          {0, std::nullopt}, {42, true}, {-12.3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watts);
        PowerState state;
        state.smoothedWattage = c.watts;
        EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(state), c.expected);
    }
    EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(std::nullopt), std::nullopt);
    PowerState broken;
    broken.smoothedWattage = std::nan("");
    EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(broken), std::nullopt);
}

TEST(CardBodyValuesTest, TheScaleIsTheSettingsAndTheModelFollowsTheSandboxAtOnce) {
    PelmoxSettings settings;
    settings.historyTimeScale = HistoryTimeScale::sevenDays;
    EXPECT_EQ(SystemPowerCardValues::scale(settings), HistoryTimeScale::sevenDays);

    SandboxConfig sandbox;
    sandbox.update([](SandboxConfig::Values& values) { values.macModel = MacModel::macStudio; });
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macBookAir);
    sandbox.setEnabled(true);
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macStudio);
    sandbox.setEnabled(false);
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macBookAir);
}

}  // namespace
}  // namespace pelmox
