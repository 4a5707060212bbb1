/*
 * Pins the rules that turn a power reading into the hero header's content. The small functions
 * come first: the battery flow from watts and charger, then the chip label and the dial colour,
 * which take that flow as input. heroHeaderContent is then run on a full display state, where the
 * same rules meet in one result, with and without a reading. The carbon text is tested on its own
 * at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Utilities/PowerNodePalette.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroHeaderContent.h"

namespace pelmox {
namespace {

TEST(HeroHeaderContentTest, BatteryFlowThresholdsAreStrict) {
    struct Case {
        double watts;
        bool external;
        BatteryFlow flow;
    };
    // With external power the idle band reaches 18 W each way, without it 0.5 W. The limit itself
    // is still idle, so 18 gives idle and 18.1 charging; a >= in place of > would fail here.
    const std::vector<Case> cases = {
        {18, true, BatteryFlow::idle},          {18.1, true, BatteryFlow::charging},
        {-18, true, BatteryFlow::idle},         {-20, true, BatteryFlow::discharging},
        {-10, true, BatteryFlow::idle},         {0.5, false, BatteryFlow::idle},
        {0.6, false, BatteryFlow::charging},    {-0.4, false, BatteryFlow::idle},
        {-0.5, false, BatteryFlow::idle},       {-0.6, false, BatteryFlow::discharging},
    };
    for (const Case& c : cases) EXPECT_EQ(batteryFlow(c.watts, c.external), c.flow) << c.watts << " " << c.external;
}

TEST(HeroHeaderContentTest, ChipLabelFirstRuleThatHolds) {
    using P = PowerPhase;
    // The phase is full, yet the label follows the flow: discharging on a charger wins over the
    // phase.
    EXPECT_EQ(batteryChipLabel(BatteryFlow::discharging, true, P::full), "Supplementing");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::discharging, false, P::draining), "On Battery");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, true, P::onHold), "On Hold");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, true, P::chargeLimitHold), "On Hold");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, true, P::thermalHold), "Thermal");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::charging, true, P::trickleCharge), "Charging");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, true, P::full), "Full");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, false, P::supplementing), "On Battery");
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, true, P::bootSurge), "Connected");
    // Missing external power alone doesn't give On Battery: with no battery the label falls
    // through to Connected.
    EXPECT_EQ(batteryChipLabel(BatteryFlow::idle, false, P::noBattery), "Connected");
}

TEST(HeroHeaderContentTest, DialIsOrangeOnlyWhileAHeldBatteryHelpsTheCharger) {
    const Color wattage = ThemeColors::blue();
    // Meets three conditions together: discharging, on a charger, in a held phase. Each of the
    // checks after it breaks one of them and gets the wattage colour back.
    EXPECT_EQ(desktopDialColor(BatteryFlow::discharging, true, PowerPhase::chargeLimitHold, wattage),
              ThemeColors::orange());
    EXPECT_EQ(desktopDialColor(BatteryFlow::discharging, true, PowerPhase::full, wattage), wattage);
    EXPECT_EQ(desktopDialColor(BatteryFlow::discharging, false, PowerPhase::onHold, wattage), wattage);
    EXPECT_EQ(desktopDialColor(BatteryFlow::idle, true, PowerPhase::onHold, wattage), wattage);
}

TEST(HeroHeaderContentTest, ContentWithAndWithoutAReading) {
    DisplayState display = DisplayState::loading();
    display.phase = PowerPhase::chargeLimitHold;
    display.smoothedWattage = -20;
    display.wattageColor = ThemeColors::blue();
    display.carbonFootprintText = "Today: 12g CO₂";
    PowerState state;
    state.externalConnected = true;
    state.adapterWatts = 96;
    const HeroHeaderContent on = heroHeaderContent(display, state, MacModel::macStudio, "M2 Max");
    EXPECT_EQ(on.powerTitle, "AC Power");
    EXPECT_EQ(on.chipLabel, "Supplementing");
    EXPECT_EQ(on.dialColor, ThemeColors::orange());
    EXPECT_EQ(on.modelName, "Mac Studio");
    EXPECT_EQ(on.chipName, "M2 Max");
    EXPECT_EQ(on.carbon, "12g CO₂");
    EXPECT_EQ(on.adapterWatts, 96);
    EXPECT_EQ(on.chipColor, PowerNodePalette::battery(PowerPhase::chargeLimitHold, -20));

    display.carbonFootprintText.reset();
    // Without a reading there is no external power, so the 0.5 W limit applies and -20 W counts as
    // discharging. With no charger to supplement, the held phase decides the label and the dial
    // keeps its blue.
    const HeroHeaderContent off = heroHeaderContent(display, std::nullopt, MacModel::macBookAir, "");
    EXPECT_EQ(off.powerTitle, "Battery");
    EXPECT_EQ(off.chipLabel, "On Hold") << "the 0.5 W rule: -20 discharges, but not on a charger";
    EXPECT_EQ(off.dialColor, ThemeColors::blue());
    EXPECT_FALSE(off.adapterWatts);
    EXPECT_FALSE(off.carbon);
}

TEST(HeroHeaderContentTest, CarbonBadgeDropsEveryTodayPrefix) {
    EXPECT_EQ(carbonBadgeText("Today: <1g CO₂"), "<1g CO₂");
    EXPECT_EQ(carbonBadgeText("34g CO₂"), "34g CO₂");
}

}  // namespace
}  // namespace pelmox
