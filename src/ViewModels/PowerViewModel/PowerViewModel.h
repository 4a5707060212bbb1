#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Models/History/BatteryEpoch.h"
#include "Models/History/CapacityLogEntry.h"
#include "Models/History/ForecastSeries.h"
#include "Models/History/HistoricalCoverageSummary.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/History/TrackedEnergyRecord.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Power/PowerMonitor.h"
#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/PowerViewModel/ConsumptionTracker.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/DisplayStateBuilder.h"
#include "ViewModels/PowerViewModel/ForecastInputs.h"
#include "ViewModels/PowerViewModel/PowerHistoryCache.h"

namespace pelmox {

class CPUPackagePowerSink;
class MainQueue;
class NotificationCenter;
class PelmoxDatabase;
class RecentEnergyHistorySource;
class SerialQueue;
class LiveSettings;
class SettingsManager;

// The one object every window, the status item and the MCP server read. Turns each reading of
// the power monitor and the side data the application gathers into one published DisplayState,
// keeps the last reading, keeps per-scale history and energy caches (loaded from the history
// store, extended live between loads), integrates the session's consumption, hands the CPU
// package power to the top-process sampler, and answers the chart forecasts from memos.
//
// Threads: main thread only, for every member and every write of a published value; the
// published values may be read (get) from any thread. History loads run their store reads in the
// background and hand the results back on the main queue, where they are dropped when the view
// model is gone by then. Plain C++ values throughout: the user interface subscribes and hops to
// its own thread.
class PowerViewModel {
  public:
    // Runs one background step of a history load; must not run it inline on the main thread.
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    struct Environment {
        std::shared_ptr<Clock> clock;                 // null: the system clock
        std::shared_ptr<MainQueue> mainQueue;         // required: where load results arrive
        NotificationCenter* notifications = nullptr;  // null: NotificationCenter::shared()
        // Receives the CPU package watts of every reading; null: nobody does.
        std::shared_ptr<CPUPackagePowerSink> cpuPackagePower{};
        // The energy trackers' in-memory tails, merged into the loaded energy series; null: none.
        std::shared_ptr<const RecentEnergyHistorySource> processEnergy{};
        std::shared_ptr<const RecentEnergyHistorySource> agentEnergy{};
        // Null: the view model's own serial queue ("com.pelmox.viewmodel.history").
        BackgroundRunner background{};
    };

    // Registers for the battery-replaced notification, which reloads the battery epoch.
    // `settingsManager` must outlive the view model.
    PowerViewModel(SettingsManager& settingsManager, Environment environment);
    // Drops the results of loads still running; waits for the background step that is running
    // on its own queue.
    ~PowerViewModel();
    PowerViewModel(const PowerViewModel&) = delete;
    PowerViewModel& operator=(const PowerViewModel&) = delete;

    // --- Published state, assigned by the view model alone except the five visibility flags.
    // `displayState` and `currentState` are assigned only when the new value differs.
    Published<DisplayState> displayState{DisplayState::loading()};
    Published<std::optional<PowerState>> currentState;
    Published<PowerHistoryCache> historicalCache;
    Published<std::map<HistoryTimeScale, HistoricalCoverageSummary>> historicalCoverageCache;
    Published<std::map<HistoryTimeScale, EnergySeries>> processEnergyCache;
    Published<std::map<HistoryTimeScale, EnergySummaries>> processEnergySummaryCache;
    Published<std::map<HistoryTimeScale, EnergySeries>> aiEnergyCache;
    Published<std::map<HistoryTimeScale, EnergySummaries>> aiEnergySummaryCache;
    Published<std::optional<BatteryEpoch>> batteryEpoch;
    Published<std::optional<WallTime>> oldestHistoryDate;  // oldest stored sample

    // Written by the application: popover shown or dashboard visible, and the application active;
    // the same but not occluded (history loads run only while this is true); dashboard visible and
    // not occluded; popover shown; dashboard visible and the application active.
    Published<bool> uiActive{false};
    Published<bool> uiVisible{false};
    Published<bool> dashboardVisible{false};
    Published<bool> popoverVisible{false};
    Published<bool> dashboardActive{false};

    // The history store; null disables every loader.
    void setDatabase(std::shared_ptr<PelmoxDatabase> database);
    const std::shared_ptr<PelmoxDatabase>& database() const { return database_; }

    // --- Live updates.

    // Publishes the reading and its display state (series only with `populateHistory`), feeds
    // the consumption average and session energy, and hands the CPU package watts on.
    void update(const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot,
                bool populateHistory, const DisplaySideData& side = {});
    // Appends the reading to the scales of `historicalCache` whose spacing it meets; publishes
    // once when any scale changed. A reading older than the previous one is skipped; one more
    // than 300 s after it marks the next sample of every scale as following a gap.
    void appendLiveSample(const PowerState& state,
                          const std::optional<ComponentPower>& componentPower);

    static Color menuBarColor(PowerPhase phase, double wattage, ColorBlindMode mode) {
        return DisplayStateBuilder::menuBarColor(phase, wattage, mode);
    }

    double sessionEnergy_Wh() const { return consumption_.sessionEnergy_Wh(); }
    std::optional<double> componentPowerAverageWatts() const { return consumption_.averageWatts(); }
    std::optional<double> lifetimeEnergy_Wh() const { return lifetimeEnergy_Wh_; }

    // --- History loads. Each does nothing without a store; the history and energy loads also
    // do nothing while `uiVisible` is false or the same load is already running.

    // The scale of the settings.
    void preloadHistoricalData();
    // Samples and coverage per distinct scale, the oldest sample date, and the raw samples since
    // the start of yesterday for the forecasts. Live samples newer than the last fetched one
    // survive; a scale whose fetch is empty keeps its list.
    void preloadHistoricalData(std::span<const HistoryTimeScale> scales);
    // The scale's per-app series and summaries (merged with the tracker's tail), plus today's and
    // yesterday's per-app figures for the energy forecast.
    void loadProcessEnergyData(HistoryTimeScale scale);
    void loadAIEnergyData(HistoryTimeScale scale);
    void loadBatteryEpoch();
    // Calls `completion` on the main queue with the lifetime energy (Wh), even when the view model
    // is gone by then; never without a store.
    void loadLifetimeComponentEnergy(std::function<void(double)> completion);
    // Opens a new battery epoch for the current reading's battery and publishes it.
    void markBatteryReplaced();
    // The oldest known sample is at least a day old.
    bool hasDayOfHistory() const;

    // The settings the view model reads; the views that write them (folded sections, the
    // shared time window) reach them here.
    // The live settings record, as the screens read it.
    LiveSettings& settingsManager() const;

    // --- Forecasts, answered from a memo while their inputs keep the same fingerprint within
    // one calendar day; an empty answer is memoised too.

    std::optional<ForecastSeries> healthForecast(std::span<const CapacityLogEntry> capacity);
    std::optional<ForecastSeries> cycleForecast(std::span<const CapacityLogEntry> capacity);
    // Keyed "ecpu", "pcpu", "gpu", "ane", "dram": today's energy projected to the end of the day.
    std::map<std::string, ForecastReadout> componentPowerForecast();
    // The same for the power input (or the battery's magnitude without an input figure).
    std::optional<ForecastReadout> powerFlowForecast();
    // Keyed by app.
    std::map<std::string, ForecastReadout> energyByAppForecast();
    // Not memoised.
    BatteryLevelForecast batteryLevelForecast() const;

    // Expires when the view model is gone: callbacks that may outlive it (a view's timer) hold
    // this instead of the view model.
    std::weak_ptr<const bool> lifetimeToken() const { return alive_; }

    // Test hook: how often a forecast was computed instead of answered from its memo.
    std::uint64_t forecastComputationCount() const { return forecastComputations_; }

  private:
    struct HealthToken {
        SeriesSignature capacity;
        std::optional<WallTime> epochFirstSeen;
        bool operator==(const HealthToken&) const = default;
    };
    struct CycleToken {
        SeriesSignature capacity;
        std::optional<WallTime> epochFirstSeen;
        std::optional<std::int64_t> rated;
        bool operator==(const CycleToken&) const = default;
    };
    struct PaceToken {
        SeriesSignature samples;
        WallTime periodStart;
        bool operator==(const PaceToken&) const = default;
    };
    struct EnergyByAppToken {
        HistoryTimeScale scale;
        SeriesSignature data;
        SeriesSignature priorSource;
        WallTime periodStart;
        bool operator==(const EnergyByAppToken&) const = default;
    };
    struct PreloadResults;
    struct PreloadFound;
    struct EnergyLoadResults;

    // Runs `work` in the background and `completion` on the main queue afterwards, the latter
    // only while the view model lives.
    void runLoad(std::function<void()> work, std::function<void()> completion);
    // Calls `completion` on the main thread when the view model still exists.
    std::function<void()> whileAlive(std::function<void()> completion) const;
    void finishPreload(const std::vector<HistoryTimeScale>& scales, PreloadFound results);
    void loadEnergyData(EnergyHistoryKind kind, HistoryTimeScale scale);
    void finishEnergyLoad(EnergyHistoryKind kind, HistoryTimeScale scale, const std::string& key,
                          EnergyLoadResults& results);
    std::optional<ForecastReadout> paceReadout(const PowerSampleList& samples,
                                               const DayPeriod& period,
                                               const ForecastInputs::SampleValue& value) const;

    SettingsManager& settingsManager_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<CPUPackagePowerSink> cpuPackagePower_;
    const std::shared_ptr<const RecentEnergyHistorySource> processEnergy_;
    const std::shared_ptr<const RecentEnergyHistorySource> agentEnergy_;
    BackgroundRunner background_;
    std::shared_ptr<PelmoxDatabase> database_;

    ConsumptionTracker consumption_;
    std::optional<double> lifetimeEnergy_Wh_;
    std::optional<std::int64_t> displayedDesignCycleCount_;
    std::optional<WallTime> lastLiveTickTimestamp_;
    std::set<HistoryTimeScale> liveGapPendingScales_;

    std::set<HistoryTimeScale> historicalLoadsInFlight_;
    std::set<std::string> energyLoadsInFlight_;
    PowerSampleList forecastRawPowerSamples_;
    EnergySeries forecastProcessEnergy_;
    EnergySummaries todayProcessEnergySummaries_;
    EnergySummaries priorDayProcessEnergySummaries_;

    std::optional<HealthToken> healthForecastToken_;
    std::optional<ForecastSeries> healthForecastCache_;
    std::optional<CycleToken> cycleForecastToken_;
    std::optional<ForecastSeries> cycleForecastCache_;
    std::optional<PaceToken> powerFlowForecastToken_;
    std::optional<ForecastReadout> powerFlowForecastCache_;
    std::optional<PaceToken> componentPowerForecastToken_;
    std::map<std::string, ForecastReadout> componentPowerForecastCache_;
    std::optional<EnergyByAppToken> energyByAppForecastToken_;
    std::map<std::string, ForecastReadout> energyByAppForecastCache_;
    std::uint64_t forecastComputations_ = 0;

    // Completions hold this weakly: an expired token means the view model is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    Subscription batteryReplacedObserver_;
    // Last: destroyed first, so its running step finishes before the members go.
    std::unique_ptr<SerialQueue> loaderQueue_;
};

}  // namespace pelmox
