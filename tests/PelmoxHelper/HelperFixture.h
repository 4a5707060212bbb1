#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PelmoxHelper/HelperImpl.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/PowerManagement/SimulatedLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedPowerAssertions.h"
#include "Platform/Simulated/PowerManagement/SimulatedPowerEvents.h"
#include "Platform/Simulated/PowerManagement/SimulatedSleepSetting.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Support/TempDir.h"

namespace pelmox::test {

using Bytes = std::vector<std::uint8_t>;

// The CHTE key's value while the charger is held off, and after it is let go.
inline const Bytes chteEngaged{1, 0, 0, 0};
inline const Bytes chteReleased{0, 0, 0, 0};

// What a success-reply command answered.
struct Outcome {
    bool called = false;
    bool success = false;
    std::optional<HelperErrorInfo> error;
};

// A helper on a simulated Mac whose battery obeys the SMC key store, driven by a virtual clock.
// Choose the key set, the native backend and the stored state before boot(). Members are public
// so that a table test can build one rig per row (HelperRig).
class HelperFixture : public ::testing::Test {
public:
    HelperFixture();
    ~HelperFixture() override;

    // Creates the helper (the boot) and lets crash recovery run.
    void boot();
    // Runs every piece of work and timer tick that is due now.
    void settle();
    // Moves the clock forward and settles.
    void advance(Duration delta);
    // One enforcement period per count.
    void tick(int count = 1);

    void setBattery(double percent, bool adapterConnected = true);
    // One enforcement period whose tick sees the machine as `change` left it: the change is
    // made a millisecond before the tick, so the simulated battery barely moves meanwhile.
    void tickWith(const std::function<void(SimulatedMachine&)>& change);
    void tickAtPercent(double percent);
    void storeState(const HelperState& state);
    HelperState storedState() const;
    Bytes storedKey(const std::string& key) const;
    void setStoredKey(const std::string& key, Bytes bytes);

    // SMC write commands (key names) since the calls were last cleared.
    std::vector<std::string> smcWrites() const;

    Outcome run(const std::function<void(HelperImpl::SuccessReply)>& command);
    Outcome setChargeLimit(std::uint8_t percent);
    Outcome clearChargeLimit();
    Outcome resetAllSMCKeys();
    Outcome forceDischarge(bool enabled);
    Outcome setClamshellKeepAwake(bool armed);
    void setTemperature(double celsius);
    HelperState state();

    std::filesystem::path macDir() const { return dir / "mac"; }
    std::filesystem::path stateDir() const { return dir / "state"; }

    TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    SmcKeySet keySet = SmcKeySet::newer;
    std::shared_ptr<SimulatedSmcConnection> smc;
    std::shared_ptr<SimulatedSmartCharge> smartCharge;  // null: no native backend
    std::shared_ptr<SimulatedPowerAssertions> assertions = std::make_shared<SimulatedPowerAssertions>(clock);
    std::shared_ptr<SimulatedSleepSetting> sleepSetting;
    std::shared_ptr<SimulatedLidState> lid = std::make_shared<SimulatedLidState>();
    std::shared_ptr<SimulatedPowerEvents> powerEvents = std::make_shared<SimulatedPowerEvents>();
    // When set, boot() uses these instead of `lid` and `powerEvents`.
    std::shared_ptr<LidState> lidSource;
    std::shared_ptr<PowerEvents> powerEventSource;
    HelperPersistence::Options persistenceOptions;
    std::atomic<int> stateFileWrites{0};
    std::atomic<int> exitCalls{0};
    std::atomic<int> exitStatus{-1};
    std::function<void()> onExit;  // runs inside the exit hook, on the shutting-down thread
    std::shared_ptr<HelperImpl> helper;
};

// A fixture of its own for one row of a table test.
struct HelperRig final : HelperFixture {
    void TestBody() override {}
};

}  // namespace pelmox::test
