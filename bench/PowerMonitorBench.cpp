// CPU time of one power-monitor tick, without the history-store write (recording is off, as in
// the sandbox). Goal: under 0.1 ms per tick.
//
// Ticks run on the monitor's poll queue; the process CPU time is measured, so the hop onto the
// queue and the delivery to the main queue are counted too.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "Platform/Paths.h"
#include "Platform/PumpedMainQueue.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/SystemClock.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Power/PowerMonitor.h"
#include "Services/ConnectionTypeService.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// A simulated provider that hands out a fixed reading with component power and rails, so the
// tick's own work is measured without registry walks.
class FixedSimulatedProvider final : public PowerDataProvider {
  public:
    explicit FixedSimulatedProvider(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
        snapshot_.voltage_mV = 12'400;
        snapshot_.instantAmperage_mA = -900;
        snapshot_.amperage_mA = -900;
        snapshot_.currentCapacity_mAh = 4'200;
        snapshot_.maxCapacity_mAh = 8'000;
        snapshot_.nominalCapacity_mAh = 8'000;
        snapshot_.designCapacity_mAh = 8'579;
        snapshot_.cycleCount = 87;
        snapshot_.temperature_cC = 2'950;
        snapshot_.batteryInstalled = true;
        snapshot_.batterySerial = "F8Y3281A0Q1N0M4A7";
        snapshot_.systemLoad_mW = 11'000;
    }
    std::optional<PowerSnapshot> fetchSnapshot() override {
        PowerSnapshot s = snapshot_;
        s.timestamp = clock_->now();
        return s;
    }
    bool isSimulated() const override { return true; }
    std::optional<ComponentPower> simulatedComponentPower() override {
        return ComponentPower{0.6, 3.1, 1.2, 0, 0.5};
    }
    std::optional<SystemPowerRails> simulatedSystemPowerRails() override {
        return SystemPowerRails{14.0, 11.2, std::nullopt, 0.4, std::nullopt, 1.1};
    }

  private:
    std::shared_ptr<Clock> clock_;
    PowerSnapshot snapshot_;
};

// A monitor over a fresh directory with recording off.
struct Rig {
    explicit Rig(bool registryProvider) {
        std::random_device random;
        root = fs::temp_directory_path() / ("pelmox-bench-" + std::to_string(random()));
        const Paths paths = Paths::underRoot(root);
        mac = SimulatedMac::open(paths.simulatedMacDir, clock);
        auto registry = std::make_shared<SimulatedRegistry>(mac);
        auto sources = std::make_shared<SimulatedPowerSources>(mac);
        auto connectionTypes = std::make_shared<ConnectionTypeService>(registry, clock);
        std::shared_ptr<PowerDataProvider> provider;
        if (registryProvider) {
            provider =
                std::make_shared<IOKitPowerProvider>(registry, sources, connectionTypes, clock);
        } else {
            provider = std::make_shared<FixedSimulatedProvider>(clock);
        }
        database = std::make_shared<PelmoxDatabase>(paths);
        PowerMonitor::Environment environment;
        environment.clock = clock;
        environment.mainQueue = mainQueue;
        environment.connectionTypes = connectionTypes;
        monitor =
            PowerMonitor::create(provider, std::make_shared<IOPSFallbackProvider>(sources, clock),
                                 database, std::move(environment));
        monitor->setSkipDatabaseRecording(true);
    }
    ~Rig() {
        monitor.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<PelmoxDatabase> database;
    std::shared_ptr<PowerMonitor> monitor;
};

void runTicks(benchmark::State& state, Rig& rig) {
    for (auto _ : state) {
        rig.monitor->pollQueue().sync([&rig] { rig.monitor->poll(); });
        rig.mainQueue->pump();
    }
}

void BM_TickSimulatedProvider(benchmark::State& state) {
    Rig rig(false);
    runTicks(state, rig);
}
BENCHMARK(BM_TickSimulatedProvider)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The registry provider on the simulated Mac: includes reading the machine and its registry.
void BM_TickRegistryProviderOnSimulatedMac(benchmark::State& state) {
    Rig rig(true);
    runTicks(state, rig);
}
BENCHMARK(BM_TickRegistryProviderOnSimulatedMac)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
