/*
 * Drives SandboxSwitch through its config and watches what the monitor does: which provider it
 * reads, what it publishes and whether it stores samples. The fixture first lets the monitor
 * record a minute of -10 W, then adds the switch, so sandbox readings of about -18 W are easy to
 * tell from real ones. A config change only queues work, so a test has to call settle(), or
 * advance the virtual clock for a delayed poll, before it looks at the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Power/PowerMonitorFixture.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using Values = SandboxConfig::Values;

// The sandbox switched on and off in front of a running monitor that records to a real history
// file. The scripted provider stands in for the battery registry and reads -10 W.
class SandboxSwitchTest : public PowerMonitorFixture {
  protected:
    void SetUp() override {
        PowerMonitorFixture::SetUp();
        provider->set(batterySnapshot(-10));
        makeMonitor();
        monitor->setPopoverOpen(true);
        monitor->setPollingInterval(2);
        monitor->start();
        advance(0s);
        advance(60s, 2s);
        sandboxProvider = std::make_shared<SandboxPowerProvider>(config, true, clock);
        // Created only after the minute above, so the store already holds registry samples. The
        // switch gets both providers: the one to show while on and the one to go back to.
        sandboxSwitch = std::make_unique<SandboxSwitch>(config, monitor, sandboxProvider, provider);
    }

    void TearDown() override {
        // The switch holds the monitor and both providers, so it goes before the fixture takes its
        // own parts down.
        sandboxSwitch.reset();
        PowerMonitorFixture::TearDown();
    }

    // Lets the queued switch work and its poll run.
    void settle() {
        // Drained twice because the first round can queue the poll that the second one runs; the
        // main queue comes last, to deliver what they posted.
        drainPollQueue();
        drainPollQueue();
        pumpMain();
    }

    static bool allNear(const std::vector<double>& values, double expected) {
        // all_of is true for an empty list, so emptiness is ruled out first; otherwise a history
        // with no values would pass.
        return !values.empty() && std::all_of(values.begin(), values.end(), [&](double v) {
            return std::fabs(v - expected) < 0.01;
        });
    }

    std::shared_ptr<SandboxConfig> config = std::make_shared<SandboxConfig>();
    std::shared_ptr<SandboxPowerProvider> sandboxProvider;
    std::unique_ptr<SandboxSwitch> sandboxSwitch;

    // The sandbox's default reading: -1216 mA at 14.8 V.
    static constexpr double sandboxWatts = -1216 * 14.8 / 1000;
};

TEST_F(SandboxSwitchTest, SwitchingOnShowsOnlySandboxReadingsAndRecordsNothing) {
    const auto storedBefore = count("power_samples");
    // Without stored samples, the later check that the count stays the same would say little.
    ASSERT_GE(storedBefore, 2);
    const auto statesBefore = states.size();

    config->setEnabled(true);
    settle();

    EXPECT_EQ(monitor->provider(), sandboxProvider);
    EXPECT_TRUE(monitor->skipDatabaseRecording());
    ASSERT_EQ(states.size(), statesBefore + 1) << "one poll at once";
    // The tolerance is tight on purpose: any share of the earlier -10 W in the average would pull
    // the value away from -17.9968.
    EXPECT_NEAR(states.back().smoothedWattage, sandboxWatts, 1e-9) << "smoothing restarted";
    EXPECT_TRUE(allNear(histories.back().wattageValues, sandboxWatts)) << "histories emptied first";
    EXPECT_EQ(histories.back().componentData.at("GPU").back(), 6.0)
        << "component power from the sandbox";

    // Sixty more polling intervals pass, so a recording that merely lagged behind would show up in
    // the count.
    advance(120s, 2s);
    EXPECT_EQ(count("power_samples"), storedBefore);
    EXPECT_TRUE(allNear(histories.back().wattageValues, sandboxWatts));
}

TEST_F(SandboxSwitchTest, SwitchingOffRestoresTheRegistryAndReseedsFromTheStore) {
    config->setEnabled(true);
    settle();
    advance(60s, 2s);
    const auto storedDuringSandbox = count("power_samples");

    config->setEnabled(false);
    settle();

    EXPECT_EQ(monitor->provider(), provider);
    EXPECT_FALSE(monitor->skipDatabaseRecording());
    EXPECT_NEAR(states.back().smoothedWattage, -10, 0.01);
    const auto& wattage = histories.back().wattageValues;
    // The single poll after the switch could add only one value, so two or more must include
    // samples read from the store.
    ASSERT_GE(wattage.size(), 2u) << "the stored samples came back";
    EXPECT_TRUE(allNear(wattage, -10)) << "nothing of the sandbox is left";

    advance(60s, 2s);
    EXPECT_GT(count("power_samples"), storedDuringSandbox) << "recording again";
}

// While on, a burst of edits restarts smoothing and polls once, 50 ms after the last edit.
TEST_F(SandboxSwitchTest, EditsWhileOnPollOnceAfterTheBurst) {
    // Keeps the regular poll out of the few hundred milliseconds tested, so a new state can only
    // come from the edits.
    monitor->setPollingInterval(600);
    config->setEnabled(true);
    settle();
    advance(0s);
    const auto statesBefore = states.size();

    config->update([](Values& v) { v.systemLoad = SandboxLoadPreset::idle; });
    advance(30ms, 10ms);
    config->update([](Values& v) { v.powerSource = SandboxPowerSource::acCharging; });
    advance(30ms, 10ms);
    // 60 ms have passed since the first edit, more than the 50 ms delay, but the second edit at 30
    // ms restarted the wait. The third, at 60 ms, moves the poll to 110 ms, within the next 100 ms
    // advance.
    EXPECT_EQ(states.size(), statesBefore) << "still inside the burst";
    config->update([](Values& v) { v.adapterWatts = 60; });
    advance(100ms, 10ms);
    settle();

    ASSERT_EQ(states.size(), statesBefore + 1);
    // 57 W into the battery: 3851 mA at 14.8 V, taken as is rather than averaged in.
    EXPECT_NEAR(states.back().smoothedWattage, 3851 * 14.8 / 1000, 1e-9);
    EXPECT_TRUE(states.back().isCharging);
}

TEST_F(SandboxSwitchTest, EditsWhileOffChangeNothing) {
    const auto statesBefore = states.size();
    config->update([](Values& v) { v.powerSource = SandboxPowerSource::acCharging; });
    // Longer than the 50 ms delay, so a poll wrongly scheduled by the edit would have run by now.
    advance(100ms, 10ms);
    EXPECT_EQ(monitor->provider(), provider);
    EXPECT_EQ(states.size(), statesBefore);
}

TEST_F(SandboxSwitchTest, DeveloperModeOffTurnsTheSandboxOff) {
    Published<bool> developerMode(true);
    sandboxSwitch->followDeveloperMode(developerMode);
    config->setEnabled(true);
    settle();

    developerMode.set(false);
    settle();

    // The config's own flag is cleared, so the panel's state and the monitor's provider agree.
    EXPECT_FALSE(config->values().enabled);
    EXPECT_EQ(monitor->provider(), provider);
    EXPECT_FALSE(monitor->skipDatabaseRecording());
}

}  // namespace
}  // namespace pelmox::test
