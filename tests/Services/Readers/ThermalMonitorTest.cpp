/*
 * Tests ThermalMonitor on a simulated thermal source, with time moved by a virtual clock and
 * main-queue work run by hand. A state written to the simulated Mac is noticed when the clock
 * advances, and the state callback fires during that advance. The pressure level normally arrives
 * through the main queue and needs a pump, but when registration fails it is set together with the
 * state. Tests therefore set a state, advance, then pump, and check in between what has arrived.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedThermalSource.h"
#include "Services/Readers/ThermalMonitor.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class ThermalMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mac = SimulatedMac::open(dir / "sim", clock);
        source = SimulatedThermalSource::create(mac);
    }

    // Only changes the simulated machine; a monitor hears of it at the next clock advance.
    void setState(ThermalState state) {
        mac->update([state](SimulatedMachine& m) { m.system.thermalState = state; });
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Runs nothing by itself: posted work waits until a test calls pump().
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedThermalSource> source;
};

TEST_F(ThermalMonitorTest, CreationSeedsTheStateAndThePressureLevelOnlyWithoutRegistration) {
    setState(ThermalState::serious);
    {
        auto monitor = ThermalMonitor::create(source, mainQueue);
        EXPECT_EQ(monitor->currentState(), ThermalState::serious);
        EXPECT_EQ(monitor->pressureLevel(), 0) << "not read at registration";
    }
    // Must come before create(), because registration happens there. With no notification to wait
    // for, the level is read at once: serious gives 2.
    source->setRegistrationsFail(true);
    auto monitor = ThermalMonitor::create(source, mainQueue);
    EXPECT_EQ(monitor->currentState(), ThermalState::serious);
    EXPECT_EQ(monitor->pressureLevel(), 2);
}

TEST_F(ThermalMonitorTest, StateChangeReachesTheCallbackAndThePressureLevelOnTheMainQueue) {
    auto monitor = ThermalMonitor::create(source, mainQueue);
    std::vector<ThermalState> seen;
    monitor->setOnThermalStateChange([&](ThermalState state) { seen.push_back(state); });

    setState(ThermalState::critical);
    EXPECT_EQ(monitor->currentState(), ThermalState::nominal) << "nothing posted yet";
    clock->advance(1s);
    // Delivered by the advance alone, before anything has been pumped.
    EXPECT_EQ(seen, std::vector<ThermalState>{ThermalState::critical});
    EXPECT_EQ(monitor->currentState(), ThermalState::critical);
    EXPECT_EQ(monitor->pressureLevel(), 0) << "the pressure notification waits for the main queue";
    EXPECT_GE(mainQueue->pump(), 1u);
    EXPECT_EQ(monitor->pressureLevel(), 3);

    // Time passes with the state unchanged, so a repeated callback would show up as a second
    // entry.
    clock->advance(5s);
    EXPECT_EQ(seen.size(), 1u) << "no change, no call";
    setState(ThermalState::fair);
    clock->advance(1s);
    mainQueue->pump();
    EXPECT_EQ(seen.back(), ThermalState::fair);
    EXPECT_EQ(monitor->pressureLevel(), 1);
}

TEST_F(ThermalMonitorTest, WithoutRegistrationEveryStateChangeSetsThePressureLevel) {
    source->setRegistrationsFail(true);
    auto monitor = ThermalMonitor::create(source, mainQueue);
    // The steps jump up and down, so a level that was merely counted up or left over from the
    // previous step would not match.
    const std::pair<ThermalState, std::int64_t> steps[] = {{ThermalState::fair, 1},
                                                           {ThermalState::critical, 3},
                                                           {ThermalState::nominal, 0},
                                                           {ThermalState::serious, 2}};
    for (const auto& [state, level] : steps) {
        SCOPED_TRACE(std::string(rawValue(state)));
        setState(state);
        clock->advance(1s);
        EXPECT_EQ(monitor->currentState(), state);
        EXPECT_EQ(monitor->pressureLevel(), level);
    }
    EXPECT_EQ(mainQueue->pump(), 0u) << "nothing goes through the main queue";
}

TEST_F(ThermalMonitorTest, DestroyedMonitorIsNoLongerCalled) {
    auto monitor = ThermalMonitor::create(source, mainQueue);
    int calls = 0;
    monitor->setOnThermalStateChange([&](ThermalState) { ++calls; });
    setState(ThermalState::serious);
    clock->advance(1s);
    // Proves the callback was connected; otherwise an unchanged count at the end would say
    // nothing.
    ASSERT_EQ(calls, 1);
    monitor.reset();
    // Both delivery routes are driven after the monitor is gone: the advance for the state change
    // and the pump for queued work.
    setState(ThermalState::critical);
    clock->advance(1s);
    mainQueue->pump();
    EXPECT_EQ(calls, 1);
}

TEST(ThermalMonitorDisplayTest, DisplayTextNamesEachState) {
    // The value 7 matches none of the named states and checks the fallback text.
    const std::pair<ThermalState, const char*> rows[] = {
        {ThermalState::nominal, "Nominal"},        {ThermalState::fair, "Fair"},
        {ThermalState::serious, "Serious"},        {ThermalState::critical, "Critical"},
        {static_cast<ThermalState>(7), "Unknown"},
    };
    for (const auto& [state, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ThermalMonitor::displayText(state), text);
    }
}

}  // namespace
}  // namespace pelmox
