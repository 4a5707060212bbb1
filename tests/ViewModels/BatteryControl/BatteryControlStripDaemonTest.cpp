// The strip end to end: its commit goes through the application's helper manager to the real
// PelmoxHelper, which then holds the simulated battery at the limit.

#include "Services/HelperClient/DaemonFixture.h"
#include "Platform/Concurrency/Task.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"

namespace pelmox::test {
namespace {

class BatteryControlStripDaemonTest : public HelperManagerDaemonFixture {
protected:
    BatteryControlStripDaemonTest() : HelperManagerDaemonFixture("battery_control_strip_tests") {}
};

TEST_F(BatteryControlStripDaemonTest, MovingTheSliderToEightyHoldsTheBatteryThere) {
    service->setApproved(true);
    bool enabled = false;
    startDetached(manager->enable(true), [&enabled](std::exception_ptr error) { enabled = !error; });
    ASSERT_TRUE(waitUntil([&] { return enabled && manager->controlAvailable(); }));
    ASSERT_FALSE(chargingInhibited()) << "no limit is held before one is set";

    BatteryControlStripController::Sources sources;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.helper = BatteryControlStripController::HelperSource::of(manager);
    BatteryControlStripController strip(std::move(sources));
    BatteryControlStripInputs reading;
    reading.currentCapacity = 85;
    reading.externalConnected = true;
    strip.setInputs(reading);
    strip.appeared();
    ASSERT_TRUE(strip.state().hasLoadedHelperState);

    // A drag down to 80, released.
    strip.setGaugeInteracting(true);
    for (double value : {84.0, 82.0, 80.0}) {
        strip.setSliderValueFromGauge(value);
        strip.scheduleDebouncedCommit();
    }
    strip.setGaugeInteracting(false);
    strip.commitSliderValue();

    // The battery is at 85 %: the helper stops charging in the SMC, and the burst brings its
    // state back to the strip.
    EXPECT_TRUE(waitUntil([&] { return chargingInhibited(); }));
    EXPECT_TRUE(waitUntil([&] {
        clock->advance(std::chrono::seconds(1));
        const auto state = manager->helperState.get();
        return state && state->hasLimitSet() && state->chargeLimit == 80;
    }));
    EXPECT_EQ(strip.sliderLimit(), 80);
    EXPECT_EQ(strip.currentMode().kind, BatteryControlMode::Kind::holding);
}

}  // namespace
}  // namespace pelmox::test
