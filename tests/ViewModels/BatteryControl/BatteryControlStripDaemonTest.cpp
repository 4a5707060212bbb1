// The strip end to end: its commit goes through the application's helper manager to the real
// PelmoxHelper, which then holds the simulated battery at the limit.

#include "Support/DaemonFixture.h"
#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Concurrency/Task.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"

namespace pelmox::test {
namespace {

class BatteryControlStripDaemonTest : public HelperManagerDaemonFixture {
protected:
    BatteryControlStripDaemonTest() : HelperManagerDaemonFixture("battery_control_strip_tests") {}

    // The helper enabled and a strip on screen over it, the battery at 85 % on the adapter.
    // With `clamshell`, the experimental clamshell switch is on and a display is attached.
    std::unique_ptr<BatteryControlStripController> enabledStrip(bool clamshell = false) {
        service->setApproved(true);
        bool enabled = false;
        startDetached(manager->enable(true), [&enabled](std::exception_ptr error) { enabled = !error; });
        EXPECT_TRUE(waitUntil([&] { return enabled && manager->controlAvailable(); }));
        BatteryControlStripController::Sources sources;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper = BatteryControlStripController::HelperSource::of(manager);
        struct Display final : ExternalDisplayProbe {
            bool hasExternalDisplay() const override { return true; }
        };
        if (clamshell) {
            sources.displays = std::make_shared<Display>();
            sources.clamshellDischargeSwitch = [] { return true; };
        }
        auto strip = std::make_unique<BatteryControlStripController>(std::move(sources));
        BatteryControlStripInputs reading;
        reading.currentCapacity = 85;
        reading.externalConnected = true;
        reading.currentDrawW = 0.1;
        reading.isCompact = false;  // the dashboard's card
        strip->setInputs(reading);
        strip->appeared();
        return strip;
    }

    // Runs the strip's refresh bursts until `condition` holds.
    ::testing::AssertionResult tickUntil(const std::function<bool()>& condition) {
        return waitUntil([&] {
            clock->advance(std::chrono::seconds(1));
            return condition();
        });
    }

    bool dischargeForced() const {
        const auto store = SimulatedSmcStore::load(dir / "sim");
        return store && store->dischargeForced();
    }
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

TEST_F(BatteryControlStripDaemonTest, ADischargeStartsShowsAsHaltAndItsHaltGivesChargingBack) {
    auto strip = enabledStrip();
    strip->setSliderValueFromGauge(80);
    strip->commitSliderValue();
    ASSERT_TRUE(tickUntil([&] { return manager->helperState.get()->chargeLimit == 80; }));

    strip->invokeForceDischarge();
    EXPECT_EQ(strip->forceDischargePill().title, "Starting discharge…");
    ASSERT_TRUE(tickUntil([&] { return strip->isDischargeActive(); })) << "the burst brings the helper's state";
    EXPECT_TRUE(dischargeForced()) << "the adapter is cut off in the SMC";
    EXPECT_EQ(strip->layout().dischargeStatusLimit, 80);
    BatteryControlStripInputs draining = strip->inputs();
    draining.currentDrawW = -9;
    strip->setInputs(draining);
    EXPECT_EQ(strip->forceDischargePill().title, "Halt Discharge");
    EXPECT_FALSE(strip->state().dischargeErrorMessage);

    strip->invokeForceDischarge();
    EXPECT_EQ(strip->forceDischargePill().title, "Stopping…");
    ASSERT_TRUE(tickUntil([&] { return !strip->isDischargeActive(); }));
    EXPECT_FALSE(dischargeForced()) << "the adapter feeds the Mac again";
    draining.currentDrawW = 0.1;
    strip->setInputs(draining);
    EXPECT_EQ(strip->forceDischargePill().title, "Force discharge");

    // A limit above the battery lets the charge in again.
    strip->setSliderValueFromGauge(95);
    strip->commitSliderValue();
    EXPECT_TRUE(tickUntil([&] { return !chargingInhibited(); }));
}

// With the clamshell switch the helper first arms its keep-awake, then refuses: its sentence, not
// the keep-awake's, reaches the strip.
TEST_F(BatteryControlStripDaemonTest, TheHelperRefusesADischargeBelowTheLimitAndTheStripSaysWhy) {
    for (bool clamshell : {false, true}) {
        auto strip = enabledStrip(clamshell);
        strip->setSliderValueFromGauge(90);
        strip->commitSliderValue();
        ASSERT_TRUE(tickUntil([&] { return manager->helperState.get()->chargeLimit == 90; }));
        strip->beginForceDischarge();
        ASSERT_TRUE(waitUntil([&] { return strip->state().dischargeErrorMessage.has_value(); })) << clamshell;
        EXPECT_EQ(*strip->state().dischargeErrorMessage, "Battery is already at the 90% limit.") << clamshell;
        EXPECT_FALSE(strip->state().dischargePending);
        EXPECT_FALSE(dischargeForced());
    }
}

}  // namespace
}  // namespace pelmox::test
