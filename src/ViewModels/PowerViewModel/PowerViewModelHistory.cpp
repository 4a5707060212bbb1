/*
 * Fills the view model's caches of power samples, coverage, app and agent energy, battery epoch
 * and lifetime energy from the database. A loader takes the clock reading, the database and other
 * inputs on the calling thread, reads the stores through background_, gathers the findings in a
 * shared object and applies them in a completion posted to the main queue. Completions that
 * capture the view model are wrapped in whileAlive. Preloads and energy loads also record what is
 * in flight, so a repeated request starts nothing, and their finishing steps clear that record
 * before anything else.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Models/LocalCalendarDays.h"
#include "Models/RawValueEnum.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Services/Attribution/RecentEnergyHistorySource.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/EnergySeriesMerge.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

// The history loaders of the view model: store reads in the background, results published on
// the main thread.
namespace pelmox {
namespace {

// A fixed 24 hours, not a calendar day.
constexpr auto kOneDay = std::chrono::seconds(86'400);

// Start of the day before `dayStart` by the local calendar, or 24 h earlier when it has none.
WallTime priorDayStart(WallTime dayStart) {
    // A local day lasts 23 or 25 hours when the clocks change, so subtracting 86,400 seconds would
    // then miss midnight by an hour.
    return LocalCalendar::addingDays(dayStart, -1).value_or(dayStart - kOneDay);
}

// The last instant before `date` that the store, which keeps seconds as doubles, tells apart
// from it: yesterday's range ends just before midnight.
WallTime justBefore(WallTime date) {
    // Steps to the neighbouring double. For present-day Unix times that is about 0.24 microseconds
    // earlier, so almost nothing of the day is cut off.
    const double seconds =
        std::nextafter(unixSeconds(date), -std::numeric_limits<double>::infinity());
    return dateFromUnixSeconds(seconds).value_or(date);
}

// Calls `done` once after `count` calls of leave(), on the thread of the last one.
class LoadJoin {
  public:
    // `count` must equal the number of leave() calls to come; with fewer, `done` does not run.
    LoadJoin(int count, std::function<void()> done) : remaining_(count), done_(std::move(done)) {}
    void leave() {
        // fetch_sub returns the value before the subtraction, so exactly one caller sees 1,
        // whatever order the threads arrive in. The atomic also makes the work done before earlier
        // leave() calls visible to that last one.
        if (remaining_.fetch_sub(1) == 1) done_();
    }

  private:
    std::atomic<int> remaining_;
    std::function<void()> done_;
};

}  // namespace

// What the background steps of one preload found.
struct PowerViewModel::PreloadFound {
    std::map<HistoryTimeScale, std::vector<PowerSample>> samples;
    std::map<HistoryTimeScale, HistoricalCoverageSummary> coverage;
    // Empty means the step delivered nothing, which finishPreload() tells apart from a read that
    // found no samples.
    std::optional<std::vector<PowerSample>> forecastSamples;
    std::optional<WallTime> oldest;
};

// Filled under the lock as each step ends, taken whole on the main thread once all are done.
struct PowerViewModel::PreloadResults {
    using Found = PreloadFound;

    // The steps run side by side and write to the same maps, so each write needs the lock. Callers
    // query the database first and only store the outcome here, which keeps the lock short.
    template <typename Fill>
    void fill(Fill&& write) {
        std::lock_guard lock(mutex);
        write(found);
    }
    // Moves the contents out, so it is meant to be called once, after the last step has left the
    // join.
    Found take() {
        std::lock_guard lock(mutex);
        return std::move(found);
    }

  private:
    std::mutex mutex;
    Found found;
};

// Needs no lock, unlike PreloadResults: a single background job writes it, and the completion
// reads it only after that job has posted to the main queue.
struct PowerViewModel::EnergyLoadResults {
    EnergyHistorySnapshot snapshot;
    EnergyHistorySnapshot today;  // processes only
    EnergyHistorySnapshot prior;  // processes only
    // The series of `snapshot` joined with the recent history of the source.
    EnergySeries merged;
};

// Runs `work` in the background and then posts `completion`. The queue is copied into the job so
// that the job does not reach into the view model from another thread. `work` must not throw,
// because the completion, which clears the in-flight record for energy loads, would not be posted.
void PowerViewModel::runLoad(std::function<void()> work, std::function<void()> completion) {
    background_([work = std::move(work), mainQueue = mainQueue_,
                 completion = whileAlive(std::move(completion))]() mutable {
        work();
        mainQueue->post(std::move(completion));
    });
}

void PowerViewModel::preloadHistoricalData() {
    const HistoryTimeScale scale = settingsManager_.settings.snapshot()->historyTimeScale;
    // The span points at a local variable, which is enough because the overload copies the scales
    // before it returns.
    preloadHistoricalData(std::span<const HistoryTimeScale>(&scale, 1));
}

void PowerViewModel::preloadHistoricalData(std::span<const HistoryTimeScale> scales) {
    if (!uiVisible.get() || !database_) return;
    std::vector<HistoryTimeScale> kept;
    for (const HistoryTimeScale scale : scales) {
        // insert() reports false for a scale that is already loading, and for a scale listed twice
        // in the same call.
        if (historicalLoadsInFlight_.insert(scale).second) kept.push_back(scale);
    }
    if (kept.empty()) return;

    const WallTime now = clock_->now();
    // Reaches back to the start of yesterday because the pace forecasts compare today with the
    // whole day before.
    const WallTime forecastStart = priorDayStart(LocalCalendar::startOfDay(now));
    auto results = std::make_shared<PreloadResults>();
    // One step for the oldest date, one per scale, one for the forecast samples; the last to
    // finish posts the completion.
    auto finish = whileAlive([this, kept, results] { finishPreload(kept, results->take()); });
    // The count must match the steps started below: two scales make 2 + 2 = 4. One step too few
    // and the completion would never be posted, leaving the scales marked as in flight.
    auto join = std::make_shared<LoadJoin>(
        static_cast<int>(kept.size()) + 2,
        [mainQueue = mainQueue_, finish = std::move(finish)] { mainQueue->post(finish); });

    const auto database = database_;
    background_([database, results, join] {
        auto oldest = database->samples().oldestPowerSampleDate();
        results->fill([&](auto& found) { found.oldest = oldest; });
        join->leave();
    });
    for (const HistoryTimeScale scale : kept) {
        background_([database, results, join, scale, now] {
            // Every step uses the same `now`, so samples, coverage and forecast samples end at the
            // same instant.
            const WallTime start = now - window(scale);
            auto samples =
                database->samples().queryPowerSamples(start, now, PowerHistoryCaches::pointBudget(scale));
            const HistoricalCoverageSummary coverage = database->coverage().historicalCoverage(start, now);
            results->fill([&](auto& found) {
                found.samples[scale] = std::move(samples);
                found.coverage[scale] = coverage;
            });
            join->leave();
        });
    }
    background_([database, results, join, forecastStart, now] {
        // Every sample, not thinned: the forecasts integrate them.
        auto samples = database->samples().queryPowerSamples(forecastStart, now,
                                                   std::numeric_limits<std::int64_t>::max());
        results->fill([&](auto& found) { found.forecastSamples = std::move(samples); });
        join->leave();
    });
}

void PowerViewModel::finishPreload(const std::vector<HistoryTimeScale>& scales,
                                   PreloadFound results) {
    // Cleared before the visibility check: otherwise a load that ends while the interface is
    // hidden would block its scales for good.
    for (const HistoryTimeScale scale : scales) historicalLoadsInFlight_.erase(scale);
    // The oldest date is published even when the interface is hidden; the other results are then
    // dropped.
    oldestHistoryDate.set(results.oldest);
    if (!uiVisible.get()) return;

    // Read now and not when the load began, so samples cached in the meantime take part in the
    // merge.
    PowerHistoryCache cache = historicalCache.get();
    for (const HistoryTimeScale scale : scales) {
        auto fetched = results.samples.find(scale);
        cache[scale] = PowerHistoryCaches::mergeFetched(
            cache[scale], fetched == results.samples.end() ? std::vector<PowerSample>{}
                                                           : std::move(fetched->second));
    }
    historicalCache.set(std::move(cache));

    // Without a delivered read the earlier forecast samples stay in use.
    if (results.forecastSamples)
        forecastRawPowerSamples_ = PowerSampleList(*results.forecastSamples);

    auto coverage = historicalCoverageCache.get();
    for (const HistoryTimeScale scale : scales) {
        auto found = results.coverage.find(scale);
        if (found == results.coverage.end()) {
            // Removes the old summary rather than leaving one that no longer belongs to the
            // samples.
            coverage.erase(scale);
        } else {
            coverage[scale] = found->second;
        }
    }
    historicalCoverageCache.set(std::move(coverage));
}

void PowerViewModel::loadProcessEnergyData(HistoryTimeScale scale) {
    loadEnergyData(EnergyHistoryKind::processes, scale);
}

void PowerViewModel::loadAIEnergyData(HistoryTimeScale scale) {
    loadEnergyData(EnergyHistoryKind::agents, scale);
}

void PowerViewModel::loadEnergyData(EnergyHistoryKind kind, HistoryTimeScale scale) {
    if (!uiVisible.get() || !database_) return;
    const bool processes = kind == EnergyHistoryKind::processes;
    // Both kinds share one in-flight set; the prefix lets a process load and an agent load of the
    // same scale run together.
    std::string key = (processes ? "process:" : "ai:") + std::string(rawValue(scale));
    if (!energyLoadsInFlight_.insert(key).second) return;

    const WallTime now = clock_->now();
    const WallTime from = now - window(scale);
    const WallTime dayStart = LocalCalendar::startOfDay(now);
    const WallTime priorStart = priorDayStart(dayStart);
    auto results = std::make_shared<EnergyLoadResults>();
    runLoad(
        [database = database_, recentSource = processes ? processEnergy_ : agentEnergy_, results,
         kind, processes, from, now, dayStart, priorStart] {
            results->snapshot = database->energy().cachedEnergyHistory(
                kind, EnergyHistoryWindow::rolling(secondsBetween(from, now)), from, now);
            // Today and the day before are read for processes only, since energyByAppForecast() is
            // what uses them.
            if (processes) {
                results->today = database->energy().cachedEnergyHistory(
                    kind, EnergyHistoryWindow::day(dayStart), dayStart, now);
                // Ends just before midnight so that an entry at exactly dayStart is not counted in
                // both days.
                results->prior = database->energy().cachedEnergyHistory(
                    kind, EnergyHistoryWindow::day(priorStart), priorStart, justBefore(dayStart));
            }
            // The source is asked on the background thread and may be null, in which case only
            // stored energy is shown.
            const EnergySeries recent =
                recentSource ? recentSource->recentHistory() : EnergySeries{};
            // Only the series takes in the recent history; the published summaries come from the
            // store alone.
            results->merged = mergeRecentEnergy(results->snapshot.series, recent, from, now);
        },
        [this, kind, scale, key, results] { finishEnergyLoad(kind, scale, key, *results); });
}

void PowerViewModel::finishEnergyLoad(EnergyHistoryKind kind, HistoryTimeScale scale,
                                      const std::string& key, EnergyLoadResults& results) {
    // Released first, for the same reason as in finishPreload(): a hidden interface must not block
    // later loads.
    energyLoadsInFlight_.erase(key);
    if (!uiVisible.get()) return;
    const bool processes = kind == EnergyHistoryKind::processes;
    if (processes) {
        todayProcessEnergySummaries_ = std::move(results.today.summaries);
        priorDayProcessEnergySummaries_ = std::move(results.prior.summaries);
        forecastProcessEnergy_ = std::move(results.today.series);
        // The new summaries are not part of the forecast's token, so without this reset an
        // unchanged series would keep returning a forecast built on the old ones.
        energyByAppForecastToken_.reset();
    }
    (processes ? processEnergyCache : aiEnergyCache).modify([&](auto& cache) {
        // Replaces this scale only; the entries of other scales stay.
        cache[scale] = std::move(results.merged);
    });
    (processes ? processEnergySummaryCache : aiEnergySummaryCache).modify([&](auto& cache) {
        cache[scale] = std::move(results.snapshot.summaries);
    });
}

void PowerViewModel::loadBatteryEpoch() {
    if (!database_) return;
    auto epoch = std::make_shared<std::optional<BatteryEpoch>>();
    // An empty result is published as well and clears the earlier epoch, so the health and cycle
    // forecasts then run without an epoch start.
    runLoad([database = database_, epoch] { *epoch = database->epochs().currentBatteryEpoch(); },
            [this, epoch] { batteryEpoch.set(*epoch); });
}

// Does not use runLoad(), because only the store into the view model depends on its lifetime;
// `completion` is passed on unwrapped. Without a database it is not called at all.
void PowerViewModel::loadLifetimeComponentEnergy(std::function<void(double)> completion) {
    if (!database_) return;
    auto energy = std::make_shared<double>(0);
    auto store = whileAlive([this, energy] { lifetimeEnergy_Wh_ = *energy; });
    background_([database = database_, mainQueue = mainQueue_, energy, store = std::move(store),
                 completion = std::move(completion)]() mutable {
        *energy = database->lifetimeEnergy().totalComponentEnergy_Wh();
        mainQueue->post([energy, store = std::move(store), completion = std::move(completion)] {
            // Stored before the callback, so a callback that reads the view model finds the new
            // total.
            store();
            if (completion) completion(*energy);
        });
    });
}

void PowerViewModel::markBatteryReplaced() {
    const auto state = currentState.get();
    if (!database_ || !state) return;
    std::optional<std::int64_t> design;
    // A capacity below 1 mAh is no real reading and is handed on as unknown.
    if (state->designCapacity_mAh >= 1) design = state->designCapacity_mAh;
    auto epoch = std::make_shared<std::optional<BatteryEpoch>>();
    // Serial and cycle count are copied from the state at the time of the call, so a later state
    // change does not alter the stored epoch.
    runLoad(
        [database = database_, epoch, serial = state->batterySerial, cycles = state->cycleCount,
         design] {
            // The real time, not the view model's clock: the epoch is a stored fact.
            *epoch = database->epochs().forceNewBatteryEpoch(serial, cycles, design, std::nullopt,
                                                    Clock::system()->now());
        },
        [this, epoch] {
            // Unlike loadBatteryEpoch(), an empty result leaves the current epoch in place.
            if (*epoch) batteryEpoch.set(*epoch);
        });
}

bool PowerViewModel::hasDayOfHistory() const {
    std::optional<WallTime> oldest = oldestHistoryDate.get();
    if (!oldest) {
        const PowerHistoryCache cache = historicalCache.get();
        const auto week = cache.find(HistoryTimeScale::sevenDays);
        // Until the oldest date is loaded, the first sample of the cached week stands in for it;
        // this relies on the samples being in time order.
        if (week != cache.end() && !week->second.empty()) oldest = week->second.front().timestamp;
    }
    if (!oldest) return false;
    // Exactly 24 hours is enough; 23 hours 59 minutes is not.
    return clock_->now() - *oldest >= kOneDay;
}

}  // namespace pelmox
