/*
 * Takes each power reading, starts the slower side reads that are due and passes the reading to
 * the view model on the main queue. Side reads run on the environment's runners and post their
 * results back through onMain(), which stores them in side_. The update does not wait for them: it
 * shows whatever side_ holds when it runs, and later results appear with a later reading. Queued
 * work holds the sink weakly, so it lapses once the sink is gone. Generation counters separate
 * results asked for under earlier settings from current ones.
 */
#include "App/Wiring/ReadingSink.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>

#include "Models/Settings/SandboxEnums.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

constexpr std::size_t minimumDrainSamples = 10;
constexpr std::size_t drainMeanWindow = 20;
constexpr int recentSessionLimit = 3;

// The settings whose change calls for new side data; followSettings() compares these tuples to
// ignore every other edit.
auto sideSwitches(const PelmoxSettings& settings) {
    return std::tuple(settings.showHabitScore, settings.showCarbonFootprint,
                      settings.calendarPredictionEnabled, settings.carbonRegion);
}

}  // namespace

std::shared_ptr<ReadingSink> ReadingSink::create(Sources sources, Environment environment,
                                                 std::vector<HabitGradeSnapshot> storedHabitHistory) {
    // The sink has to be owned by a shared_ptr, since weak_from_this() yields an empty reference
    // otherwise and the queued work would silently do nothing.
    return std::make_shared<ReadingSink>(Passkey{}, std::move(sources), std::move(environment),
                                         std::move(storedHabitHistory));
}

ReadingSink::ReadingSink(Passkey, Sources sources, Environment environment,
                         std::vector<HabitGradeSnapshot> storedHabitHistory)
    : sources_(std::move(sources)), environment_(std::move(environment)) {
    if (!environment_.clock) environment_.clock = Clock::system();
    side_.habitScoreHistory = std::move(storedHabitHistory);
}

void ReadingSink::deliver(PowerState state, PowerMonitor::HistorySnapshot snapshot) {
    const bool componentCardVisible =
        environment_.componentCardVisible && environment_.componentCardVisible();
    const SandboxConfig::Values sandbox = environment_.sandbox->values();
    // Rules see the measured reading, before any override, and are skipped altogether while the
    // sandbox is on.
    if (!sandbox.enabled && environment_.evaluateRules) environment_.evaluateRules(state);

    const MonotonicTime now = environment_.clock->monotonicNow();
    const auto settingsHeld = environment_.settings->settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    std::function<void()> devices;
    if (claimIfDue(lastUSBRefresh_, usbRefreshInterval, now)) devices = refreshDevices(sandbox.enabled, sandbox);
    std::function<void()> sessions;
    if (claimIfDue(lastSessionsRefresh_, sessionsRefreshInterval, now)) sessions = refreshSessions();
    runSideReads(std::move(devices), std::move(sessions));
    // The switch is tested before the claim, so a disabled feature does not use up its interval.
    // The same order holds for the carbon, habit and history refreshes below.
    if (settings.calendarPredictionEnabled &&
        claimIfDue(lastCalendarRefresh_, calendarRefreshInterval, now)) {
        refreshCalendar(state, snapshot);
    }
    if (settings.showCarbonFootprint && claimIfDue(lastCarbonRefresh_, carbonRefreshInterval, now)) {
        refreshCarbon(settings.carbonRegion);
    }
    if (settings.showHabitScore && claimIfDue(lastHabitRefresh_, habitRefreshInterval, now)) {
        refreshHabit();
    }
    const bool historyDue =
        componentCardVisible && claimIfDue(lastHistoricalRefresh_, historicalRefreshInterval, now);

    // Moves the state away, so the rules and the calendar refresh, which read it, have to come
    // earlier.
    PowerState reading = sandbox.enabled ? withSandboxOverrides(std::move(state), sandbox) : std::move(state);
    onMain([reading = std::move(reading), snapshot = std::move(snapshot), historyDue,
            componentCardVisible](ReadingSink& sink) {
        PowerViewModel& viewModel = *sink.environment_.viewModel;
        if (historyDue) viewModel.preloadHistoricalData();
        viewModel.update(reading, snapshot, componentCardVisible, sink.side_);
        if (componentCardVisible) viewModel.appendLiveSample(reading, reading.componentPower);
    });
}

// Answers whether a refresh is due and, if so, takes the slot by moving the timestamp. An unset
// timestamp is due at once. With an interval of 60 s and a last claim at 100 s, a call at 159 s is
// refused and one at 160 s succeeds. The slot is taken when work is requested, not when it
// finishes.
bool ReadingSink::claimIfDue(Timestamp& last, Duration interval, MonotonicTime now) {
    if (last && now - *last < interval) return false;
    last = now;
    return true;
}

void ReadingSink::runSideReads(std::function<void()> devices, std::function<void()> sessions) {
    // Exchanging rather than moving leaves `devices` certainly empty, so the branches below cannot
    // run it a second time.
    if (devices && environment_.withNextPoll) environment_.withNextPoll(std::exchange(devices, nullptr));
    if (environment_.sideReads && devices && sessions) {
        // One job, so that the runner's thread wakes once for both.
        environment_.sideReads([devices = std::move(devices), sessions = std::move(sessions)] {
            devices();
            sessions();
        });
        return;
    }
    // Reached when at most one job is left or there is no shared runner. Without that runner each
    // job falls back to its own queue; an empty job is skipped.
    if (devices) (environment_.sideReads ? environment_.sideReads : environment_.userInitiated)(std::move(devices));
    if (sessions) (environment_.sideReads ? environment_.sideReads : environment_.utility)(std::move(sessions));
}

// Returns the device read for the caller to schedule, or null in the sandbox, where the simulated
// devices are posted directly. A real read is posted only if it differs from the last one stored.
std::function<void()> ReadingSink::refreshDevices(bool sandboxOn, const SandboxConfig::Values& sandbox) {
    if (sandboxOn) {
        // Makes the next real read count as new. Suppose devices A were stored under generation 0
        // and the sandbox then replaced them on screen: a later read of A carries generation 1, so
        // it is posted although the lists match. Without this the simulated devices would stay.
        ++sandboxDevicesGeneration_;
        onMain([devices = sandbox.simulatedUSBDevices()](ReadingSink& sink) {
            sink.side_.usbDevices = devices;
            sink.side_.wirelessDevices.clear();
        });
        return nullptr;
    }
    return [weak = weak_from_this(), stored = storedDevices_, generation = sandboxDevicesGeneration_] {
        const auto sink = weak.lock();
        if (!sink) return;
        StoredDevices fetched{generation, sink->sources_.usbDevices(), sink->sources_.wirelessDevices()};
        if (*stored && (*stored)->generation == fetched.generation && (*stored)->usb == fetched.usb &&
            (*stored)->wireless == fetched.wireless) {
            return;
        }
        *stored = fetched;
        sink->onMain([fetched = std::move(fetched)](ReadingSink& self) {
            self.side_.usbDevices = fetched.usb;
            self.side_.wirelessDevices = fetched.wireless;
        });
    };
}

std::function<void()> ReadingSink::refreshSessions() {
    return [weak = weak_from_this(), stored = storedSessions_] {
        const auto sink = weak.lock();
        if (!sink) return;
        auto sessions = sink->sources_.recentSessions(recentSessionLimit);
        // An unchanged list is not posted again, which spares the main queue.
        if (*stored == sessions) return;
        *stored = sessions;
        sink->onMain([sessions = std::move(sessions)](ReadingSink& self) { self.side_.sessions = sessions; });
    };
}

void ReadingSink::refreshCalendar(const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot) {
    // Both figures are worked out before the hop, so the job carries two numbers instead of the
    // whole state and history.
    const double drainRate = drainRatePerHour(snapshot, state);
    const double currentPct = state.batteryPercentage;
    environment_.utility([weak = weak_from_this(), drainRate, currentPct] {
        const auto sink = weak.lock();
        if (!sink) return;
        sink->onMain([prediction = sink->sources_.calendarPrediction(currentPct, drainRate)](ReadingSink& self) {
            self.side_.calendarPrediction = prediction;
        });
    });
}

void ReadingSink::refreshCarbon(CarbonRegion region) {
    // The generation is captured at the time of the request. If it was 4 and a settings change has
    // made it 5 before the answer arrives, the answer is dropped.
    environment_.utility([weak = weak_from_this(), region, generation = carbonGeneration_] {
        const auto sink = weak.lock();
        if (!sink) return;
        const double grams = sink->sources_.carbonGrams(region, sink->environment_.clock->now());
        sink->onMain([grams, generation](ReadingSink& self) {
            // Switched off or to another region meanwhile: this figure is no longer wanted.
            if (self.carbonGeneration_ == generation) self.side_.carbonFootprintGrams = grams;
        });
    });
}

void ReadingSink::refreshHabit() {
    environment_.utility([weak = weak_from_this()] {
        const auto sink = weak.lock();
        if (!sink) return;
        // The score comes first because its grade and factors form the history entry; recording
        // that entry returns the history to show.
        HabitScoring::Result score = sink->sources_.habitScore();
        auto history = sink->sources_.recordHabitGrade(
            HabitGradeSnapshot{sink->environment_.clock->now(), score.grade, score.factors});
        sink->onMain([score = std::move(score), history = std::move(history)](ReadingSink& self) {
            self.side_.habitScore = score;
            self.side_.habitScoreHistory = history;
        });
    });
}

// The common way back from a runner to the main thread. The lock keeps the sink alive while the
// store runs, and a sink already destroyed turns the job into nothing.
void ReadingSink::onMain(std::function<void(ReadingSink&)> store) {
    environment_.mainQueue->post([weak = weak_from_this(), store = std::move(store)] {
        if (const auto sink = weak.lock()) store(*sink);
    });
}

// Call this after create(), as the listener needs a working weak reference. The present switches
// serve only as the baseline, so nothing is refreshed until one of them changes.
void ReadingSink::followSettings() {
    auto previous = sideSwitches(*environment_.settings->settings.snapshot());
    settingsSubscription_ = environment_.settings->settings.subscribe(
        [weak = weak_from_this(), previous](const PelmoxSettings& settings) mutable {
            const auto current = sideSwitches(settings);
            if (current == previous) return;
            previous = current;
            if (const auto sink = weak.lock()) sink->settingsChanged(settings);
        });
}

void ReadingSink::settingsChanged(const PelmoxSettings& settings) {
    // Both read the history: asked on the utility runner, never waited for here on the main
    // thread; the next update shows them.
    if (settings.showHabitScore && !side_.habitScore) refreshHabit();
    // Raised on a change to any of the four watched settings, so a carbon read under way is
    // discarded even if its region stayed the same. The branch below asks for a fresh one when the
    // figure is still wanted.
    ++carbonGeneration_;
    if (settings.showCarbonFootprint) {
        refreshCarbon(settings.carbonRegion);
    } else {
        side_.carbonFootprintGrams.reset();
    }
    // Clearing the timestamp makes the calendar read due again at the next delivery, instead of
    // after the rest of its interval.
    if (settings.calendarPredictionEnabled) {
        // The timestamp belongs to the main thread: the poll queue only orders the clear behind
        // the poll in progress, then hands it back.
        environment_.pollQueue([weak = weak_from_this()] {
            if (const auto sink = weak.lock()) {
                sink->onMain([](ReadingSink& self) { self.lastCalendarRefresh_.reset(); });
            }
        });
    }
}

// Estimates battery drain in percent of full capacity per hour from the mean of the latest
// wattages, where negative means discharging. A mean of -6 W on 5000 mAh at 12000 mV gives 60 Wh,
// hence 10 % per hour. The result is 0 when there are too few samples, the battery is not draining
// or the capacity is unknown.
double ReadingSink::drainRatePerHour(const PowerMonitor::HistorySnapshot& snapshot,
                                     const PowerState& state) {
    const std::size_t pairs = std::min(snapshot.wattageValues.size(), snapshot.wattageTimestamps.size());
    if (pairs < minimumDrainSamples) return 0;
    // With 10 to 19 pairs all are averaged; from 20 on, only the last 20 are.
    const std::size_t window = std::min(pairs, drainMeanWindow);
    const auto last = snapshot.wattageValues.begin() + static_cast<std::ptrdiff_t>(pairs);
    const double mean = std::accumulate(last - static_cast<std::ptrdiff_t>(window), last, 0.0) /
                        static_cast<double>(window);
    // Written as a negation so that a NaN mean also gives 0.
    if (!(mean < 0)) return 0;
    const double capacity_Wh = static_cast<double>(state.maxCapacity_mAh) *
                               static_cast<double>(state.voltage_mV) / 1'000'000.0;
    // Guards the division below against a zero capacity or voltage.
    if (!(capacity_Wh > 0)) return 0;
    return std::abs(mean) / capacity_Wh * 100;
}

// Replaces only the component power and the thermal state with simulated values; the rest of the
// reading stays as measured.
PowerState ReadingSink::withSandboxOverrides(PowerState state, const SandboxConfig::Values& sandbox) {
    state.componentPower = componentPower(sandbox.systemLoad);
    state.componentPower->cpuAndMemoryAvailable = true;
    state.thermalState = processInfoState(sandbox.thermalState);
    return state;
}

}  // namespace pelmox
