#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Power/PowerMonitor.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Readers/ConnectionTypeService.h"
#include "Support/FakePowerSources.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// A battery reading of a 12 V pack with `watts` of battery power (positive while charging).
PowerSnapshot batterySnapshot(double watts, bool external = false, bool charging = false,
                              bool full = false);

// A data provider whose readings a test sets: the next reading is produced by `reading`, or,
// when that is empty, the queued readings are handed out in order (the last one repeats).
// An absent reading stands for a failed read. Counts every call. Thread-safe.
class ScriptedProvider final : public PowerDataProvider {
  public:
    explicit ScriptedProvider(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    std::optional<PowerSnapshot> fetchSnapshot() override;
    bool isSimulated() const override { return simulated; }
    std::optional<ComponentPower> simulatedComponentPower() override;
    std::optional<SystemPowerRails> simulatedSystemPowerRails() override;
    std::optional<ThermalState> simulatedThermalState() override { return thermal; }

    void set(std::optional<PowerSnapshot> reading);
    void queue(std::vector<std::optional<PowerSnapshot>> readings);
    int calls() const { return calls_.load(); }
    int componentCalls() const { return componentCalls_.load(); }
    int railCalls() const { return railCalls_.load(); }

    // Set before the monitor runs.
    bool simulated = false;
    std::optional<ComponentPower> component;
    std::optional<SystemPowerRails> rails;
    std::optional<ThermalState> thermal;
    // Runs inside fetchSnapshot() before it answers (to hold a tick in the provider).
    std::function<void()> onFetch;

  private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::deque<std::optional<PowerSnapshot>> readings_;
    std::atomic<int> calls_{0};
    std::atomic<int> componentCalls_{0};
    std::atomic<int> railCalls_{0};
};

// One row of a history table, column name → value as text ("NULL" for null).
using Row = std::map<std::string, std::string>;

// The monitor on a virtual clock with a real history file in a temp dir, a pumped main queue,
// its own notification centre and power-source notifications the test fires by hand.
class PowerMonitorFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the monitor around `primary` (the scripted provider unless given) and the
    // scripted fallback. `adjust` may change the environment first.
    void makeMonitor(std::function<void(PowerMonitor::Environment&)> adjust = nullptr,
                     std::shared_ptr<PowerDataProvider> primary = nullptr);

    // Queues one poll, waits for the poll queue and delivers to the main queue.
    void tick();
    // Moves virtual time in `step`s (each followed by settling the simulated Mac, draining the
    // poll queue and pumping the main queue) until `total` has passed; a zero `total` fires what
    // is due now.
    void advance(Duration total, Duration step = std::chrono::seconds(1));
    void drainPollQueue();
    void pumpMain();
    // Every queued write has reached the file.
    void flushDatabase();
    // Drops the monitor and starts over with an empty history file (for tables of cases).
    void freshDatabase();

    // Rows of `sql` against the history file, read through a connection of the test's own.
    std::vector<Row> query(const std::string& sql);
    std::int64_t count(const std::string& table);

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter notifications;
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedRegistry> registry;
    std::shared_ptr<FakePowerSources> powerSources = std::make_shared<FakePowerSources>();
    std::shared_ptr<ScriptedProvider> provider;
    std::shared_ptr<ScriptedProvider> fallback;
    std::shared_ptr<PelmoxDatabase> database;
    std::filesystem::path dataRoot;
    int databaseGeneration = 0;
    std::shared_ptr<PowerMonitor> monitor;

    std::vector<PowerState> states;
    std::vector<PowerMonitor::HistorySnapshot> histories;
};

}  // namespace pelmox::test
