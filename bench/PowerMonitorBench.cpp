// CPU time of one power-monitor tick, without the history-store write (recording is off, as in
// the sandbox; the insert has its own benchmark). Goal: the tick Pelmox runs — the registry
// provider on the simulated Mac, with the readers the program gives the monitor — under 0.1 ms.
//
// Ticks run on the monitor's poll queue; the process CPU time is measured, so the hop onto the
// queue, the delivery to the main queue and the simulated Mac's write-back of its file (every
// SimulatedMac::persistInterval, whatever the cadence; measured alone below) are counted too.
// Time is virtual: before each tick the wall clock moves on by the polling interval (the
// benchmark's first argument, in seconds), so every tick finds the simulated battery a polling
// interval further on, as the program's ticks do. The monotonic clock stands still but for the
// sampler's 50-ms window, so the simulated Mac's one-second watch (the idle cost, which
// pelmox_idle_cpu measures) barely runs.
//
// BM_TickAllocations counts what one tick allocates ("allocs", "kbytes"), of it on the main
// thread taking the delivered reading "main_allocs"; BM_TickSnapshot and
// BM_TickDiagnostics the same for the snapshot's read of the simulated Mac and the diagnostics
// built from it. Goal: what stayed the same since the last tick is not read, built or copied
// again.
//
// BM_TickWithMainThreadWork adds what each reading costs on the main thread, wired as the
// program wires it: the charge-limit inferrer and calibration detector (through the readings
// signal), the reading sink with the low-power rules, and the view model's display-state build.
// The sink's side refreshes run inline on the benchmark's thread; the status icon's drawing is
// Qt's and not here (it redraws only when what it shows changes).
//
// Live, a tick wakes after seconds in which other programs filled the caches: hot, the tick
// above costs a third of what it costs cold. BM_TickWithMainThreadWorkColdCache measures it
// cold, BM_TickColdCacheParts splits that up.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/ReadingSink.h"
#include "App/Wiring/RuleEngines.h"
#include "App/Wiring/SimulatedMacReaders.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/Paths.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Power/PowerMonitor.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Power/BatteryDiagnosticsBuilder.h"
#include "Services/History/PelmoxDatabase.h"
#include "HeapCounter.h"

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

// A monitor over a fresh directory with recording off: either with the program's readers on the
// simulated Mac, or with the fixed provider alone (the tick's own work).
// Where the program keeps the simulated Mac by default on a desktop: the runtime directory, a
// memory file system (/dev/shm stands in when none is set). The temporary directory is on disk.
fs::path runtimeBase() {
    for (const char* candidate : {static_cast<const char*>(std::getenv("XDG_RUNTIME_DIR")), "/dev/shm"}) {
        std::error_code error;
        if (candidate && fs::is_directory(candidate, error)) return candidate;
    }
    return fs::temp_directory_path();
}

enum class Folder { temporary, runtime };

struct Rig {
    explicit Rig(bool programReaders, Folder folder = Folder::temporary) {
        std::random_device random;
        const fs::path base = folder == Folder::runtime ? runtimeBase() : fs::temp_directory_path();
        root = base / ("pelmox-bench-" + std::to_string(random()));
        const Paths paths = Paths::underRoot(root);
        mac = SimulatedMac::open(paths.simulatedMacDir, clock);
        readers = SimulatedMacReaders::open(mac, clock);
        database = std::make_shared<PelmoxDatabase>(paths);
        PowerMonitor::Environment environment;
        std::shared_ptr<PowerDataProvider> provider;
        if (programReaders) {
            environment = readers.environment;
            // The sampler's window passes on the virtual clock; nothing sleeps.
            environment.sampleSleep = [clock = clock](Duration wait) { clock->advance(wait); };
            provider = readers.provider;
        } else {
            environment.clock = clock;
            environment.connectionTypes = readers.connectionTypes;
            provider = std::make_shared<FixedSimulatedProvider>(clock);
        }
        environment.mainQueue = mainQueue;
        monitor = PowerMonitor::create(provider, readers.fallback, database, std::move(environment));
        monitor->setSkipDatabaseRecording(true);
    }
    ~Rig() {
        monitor.reset();
        database.reset();
        mac->settle();
        mac.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<PelmoxDatabase> database;
    std::shared_ptr<PowerMonitor> monitor;
    SimulatedMacReaders readers;
};

// The main thread's share of a reading, over a rig: made and torn down before the rig.
struct MainThreadWork {
    explicit MainThreadWork(Rig& rig)
        : defaults(rig.root / "defaults.json"), settings(defaults), chargeLimit(rig.mac, rig.mainQueue, notifications) {
        chargeLimit.makeGateReader();
        chargeLimit.makeConflictDetector();
        chargeLimit.makeInferrer(rig.readers.powerSources);
        chargeLimit.makeCalibrationDetector(settings);
        rules = std::make_unique<RuleEngines>(rig.mac, rig.mainQueue, settings, defaults,
                                              std::make_shared<SimulatedNotifier>(), notifications);

        PowerViewModel::Environment viewModelEnvironment;
        viewModelEnvironment.clock = rig.clock;
        viewModelEnvironment.mainQueue = rig.mainQueue;
        viewModelEnvironment.notifications = &notifications;
        viewModelEnvironment.background = [](std::function<void()> step) { step(); };
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(viewModelEnvironment));
        viewModel->setDatabase(rig.database);

        ReadingSink::Sources sources;
        sources.usbDevices = [] { return std::vector<USBDevice>{}; };
        sources.wirelessDevices = [] { return std::vector<WirelessDevice>{}; };
        sources.recentSessions = [](int) { return std::vector<SessionRecord>{}; };
        sources.calendarPrediction = [](double, double) { return std::optional<CalendarPrediction>{}; };
        sources.carbonGrams = [](CarbonRegion, WallTime) { return 0.0; };
        sources.habitScore = [] { return HabitScoring::Result{}; };
        sources.recordHabitGrade = [](const HabitGradeSnapshot& grade) { return std::vector{grade}; };
        ReadingSink::Environment environment;
        environment.viewModel = viewModel.get();
        environment.settings = &settings;
        environment.sandbox = std::make_shared<SandboxConfig>();
        environment.mainQueue = rig.mainQueue;
        environment.clock = rig.clock;
        environment.userInitiated = [](std::function<void()> work) { work(); };
        environment.utility = [](std::function<void()> work) { work(); };
        environment.componentCardVisible = [monitor = rig.monitor] { return monitor->componentCardVisible(); };
        environment.pollQueue = [](std::function<void()> work) { work(); };
        environment.evaluateRules = [lowPower = rules->lowPower()](const PowerState& state) { lowPower->evaluate(state); };
        sink = ReadingSink::create(std::move(sources), std::move(environment), {});
        rig.monitor->setOnStateUpdate([this](PowerState&& state, PowerMonitor::HistorySnapshot&& snapshot) {
            chargeLimit.states.emit(state);
            sink->deliver(std::move(state), std::move(snapshot));
        });
    }

    UserDefaults defaults;
    SettingsManager settings;
    NotificationCenter notifications;
    ChargeLimitServices chargeLimit;
    std::unique_ptr<RuleEngines> rules;
    std::unique_ptr<PowerViewModel> viewModel;
    std::shared_ptr<ReadingSink> sink;
};

void runTicks(benchmark::State& state, Rig& rig) {
    const auto interval = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        rig.clock->setWallTime(rig.clock->now() + interval);
        rig.monitor->pollQueue().sync([&rig] { rig.monitor->poll(); });
        rig.mainQueue->pump();
    }
}

void BM_TickFixedProvider(benchmark::State& state) {
    Rig rig(false);
    runTicks(state, rig);
}
BENCHMARK(BM_TickFixedProvider)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The tick Pelmox runs, at the active (2 s) and the default (30 s) polling interval, with the
// simulated Mac's folder in the temporary directory (0) or in the runtime directory (1).
void BM_TickPelmoxOnSimulatedMac(benchmark::State& state) {
    Rig rig(true, state.range(1) == 0 ? Folder::temporary : Folder::runtime);
    runTicks(state, rig);
}
BENCHMARK(BM_TickPelmoxOnSimulatedMac)
    ->ArgsProduct({{2, 30}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// Allocation counts per iteration of `work`, reported as counters.
template <typename Work>
void countAllocations(benchmark::State& state, Work&& work) {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto count0 = bench::allocationCount();
        const auto bytes0 = bench::allocatedBytes();
        work();
        count += bench::allocationCount() - count0;
        bytes += bench::allocatedBytes() - bytes0;
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["allocs"] = static_cast<double>(count) / iterations;
    state.counters["kbytes"] = static_cast<double>(bytes) / iterations / 1024;
}

// One tick as the program runs it at the active cadence, recording off: the poll thread's
// allocations, then the main thread's for taking the reading.
void BM_TickAllocations(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    rig.monitor->setOnStateUpdate([](const PowerState&, const PowerMonitor::HistorySnapshot&) {});
    std::int64_t mainAllocations = 0;
    countAllocations(state, [&] {
        rig.clock->setWallTime(rig.clock->now() + std::chrono::seconds(2));
        rig.monitor->pollQueue().sync([&] { rig.monitor->poll(); });
        const auto beforeMain = bench::allocationCount();
        rig.mainQueue->pump();
        mainAllocations += bench::allocationCount() - beforeMain;
    });
    state.counters["main_allocs"] =
        static_cast<double>(mainAllocations) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_TickAllocations)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_TickSnapshot(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    countAllocations(state, [&] {
        rig.clock->setWallTime(rig.clock->now() + std::chrono::seconds(2));
        const auto held = SimulatedMoment::hold();
        benchmark::DoNotOptimize(rig.readers.provider->fetchSnapshot());
    });
}
BENCHMARK(BM_TickSnapshot)->Unit(benchmark::kMicrosecond);

void BM_TickDiagnostics(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    const auto snapshot = rig.readers.provider->fetchSnapshot();
    if (!snapshot) {
        state.SkipWithError("no snapshot");
        return;
    }
    countAllocations(state, [&] {
        benchmark::DoNotOptimize(BatteryDiagnosticsBuilder::build(*snapshot, *rig.readers.connectionTypes));
    });
}
BENCHMARK(BM_TickDiagnostics)->Unit(benchmark::kMicrosecond);

// The tick Pelmox runs with its main-thread work, at the active (2 s) cadence, the simulated
// Mac's folder in the runtime directory.
void BM_TickWithMainThreadWork(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    MainThreadWork work(rig);
    runTicks(state, rig);
    rig.monitor->setOnStateUpdate(nullptr);
}
BENCHMARK(BM_TickWithMainThreadWork)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Writes through a buffer larger than the last-level cache, so that what runs next finds its data
// in memory, as a tick does that wakes after seconds of sleep while other programs ran.
class CacheEvictor {
  public:
    void evict() {
        for (std::size_t at = 0; at < buffer_.size(); at += 64) buffer_[at] += 1;
        benchmark::ClobberMemory();
    }

  private:
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64u << 20);
};

double processMicroseconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_nsec) / 1e3;
}

// The tick with its main-thread work as it runs live, from cold caches: the caches are emptied
// before each tick (untimed). What a tick touches, not only what it computes, is what it costs.
void BM_TickWithMainThreadWorkColdCache(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    MainThreadWork work(rig);
    CacheEvictor caches;
    const auto interval = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        caches.evict();
        state.ResumeTiming();
        rig.clock->setWallTime(rig.clock->now() + interval);
        rig.monitor->pollQueue().sync([&rig] { rig.monitor->poll(); });
        rig.mainQueue->pump();
    }
    rig.monitor->setOnStateUpdate(nullptr);
}
BENCHMARK(BM_TickWithMainThreadWorkColdCache)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The same from cold caches part by part, each after the caches were emptied, in microseconds of
// process CPU time: "hop" an empty job on the poll queue (the wake and hand-over alone),
// "snapshot" the read of the simulated Mac, "poll" the whole poll-thread tick with its hop,
// "main" the main thread taking the reading.
void BM_TickColdCacheParts(benchmark::State& state) {
    Rig rig(true, Folder::runtime);
    MainThreadWork work(rig);
    CacheEvictor caches;
    double hop = 0, snapshot = 0, poll = 0, main = 0;
    const auto timed = [&caches](double& total, const auto& part) {
        caches.evict();
        const double start = processMicroseconds();
        part();
        total += processMicroseconds() - start;
    };
    for (auto _ : state) {
        rig.clock->setWallTime(rig.clock->now() + std::chrono::seconds(2));
        timed(hop, [&] { rig.monitor->pollQueue().sync([] {}); });
        timed(snapshot, [&] {
            const auto held = SimulatedMoment::hold();
            benchmark::DoNotOptimize(rig.readers.provider->fetchSnapshot());
        });
        timed(poll, [&] { rig.monitor->pollQueue().sync([&rig] { rig.monitor->poll(); }); });
        timed(main, [&] { rig.mainQueue->pump(); });
    }
    const double ticks = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["hop"] = hop / ticks;
    state.counters["snapshot"] = snapshot / ticks;
    state.counters["poll"] = poll / ticks;
    state.counters["main"] = main / ticks;
    rig.monitor->setOnStateUpdate(nullptr);
}
BENCHMARK(BM_TickColdCacheParts)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
