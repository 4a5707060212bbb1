/*
 * Turns a power reading into published state along two paths. update publishes the reading, feeds
 * the consumption tracker, hands the CPU figure to its sink and then refreshes the display from
 * the results; appendLiveSample adds the reading to the per-scale history and remembers gaps.
 * Callbacks that may run after the view model is gone are wrapped by whileAlive, whose weak token
 * turns them into no-ops.
 */
#include "ViewModels/PowerViewModel/PowerViewModel.h"

#include <stdexcept>
#include <utility>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Services/Attribution/CPUPackagePowerSink.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

constexpr auto kLiveGap = std::chrono::seconds(300);

// What the system draws: the measured total rail when there is one, else the reading's estimate.
std::optional<double> consumptionWatts(const PowerState& state) {
    if (state.systemPowerRails && state.systemPowerRails->systemTotalWatts) {
        return state.systemPowerRails->systemTotalWatts;
    }
    return state.systemConsumption_W();
}

std::optional<double> cpuPackageWatts(const PowerState& state) {
    if (!state.componentPower) return std::nullopt;
    return state.componentPower->measuredCPUWatts();
}

}  // namespace

LiveSettings& PowerViewModel::settingsManager() const { return settingsManager_; }

PowerViewModel::PowerViewModel(SettingsManager& settingsManager, Environment environment)
    : settingsManager_(settingsManager),
      clock_(environment.clock ? std::move(environment.clock) : Clock::system()),
      mainQueue_(std::move(environment.mainQueue)),
      cpuPackagePower_(std::move(environment.cpuPackagePower)),
      processEnergy_(std::move(environment.processEnergy)),
      agentEnergy_(std::move(environment.agentEnergy)),
      background_(std::move(environment.background)) {
    // Checked before the observer is registered, since its callback posts to this queue without a
    // test.
    if (!mainQueue_) throw std::invalid_argument("PowerViewModel needs a main queue");
    if (!background_) {
        loaderQueue_ = std::make_unique<SerialQueue>("com.pelmox.viewmodel.history", clock_);
        // Borrows the queue that loaderQueue_ owns, so the runner must not be called once that
        // member is destroyed.
        background_ = [queue = loaderQueue_.get()](std::function<void()> work) {
            queue->async(std::move(work));
        };
    }
    NotificationCenter& notifications =
        environment.notifications ? *environment.notifications : NotificationCenter::shared();
    // The callback only posts. The token is tested later, when reload runs on the main queue, so a
    // notification that arrives shortly before destruction reloads nothing.
    batteryReplacedObserver_ = notifications.addObserver(
        pelmoxBatteryReplaced,
        [mainQueue = mainQueue_, reload = whileAlive([this] { loadBatteryEpoch(); })](
            const Notification&) { mainQueue->post(reload); });
}

// Defined here, where SerialQueue is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
PowerViewModel::~PowerViewModel() = default;

void PowerViewModel::setDatabase(std::shared_ptr<PelmoxDatabase> database) {
    database_ = std::move(database);
}

void PowerViewModel::update(const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot,
                            bool populateHistory, const DisplaySideData& side) {
    currentState.setIfChanged(state);
    // Must come before the display refresh below, which reads the average and session energy from
    // the tracker.
    consumption_.record(state.componentPower, consumptionWatts(state), state.timestamp);
    // Every reading hands a value on, so one without CPU figures clears the sampler's.
    if (cpuPackagePower_) cpuPackagePower_->updateCPUPackageWatts(cpuPackageWatts(state));

    // Held in a local so the settings snapshot stays alive while the inputs are in use.
    const auto settingsHeld = settingsManager_.settings.snapshot();
    const DisplayStateBuilder::Inputs inputs{
        .state = state,
        .series = populateHistory ? &snapshot : nullptr,
        .settings = *settingsHeld,
        .side = side,
        .now = clock_->now(),
        .systemMaxCapacityPercent = MacOSBatteryHealthProvider::cachedMaxCapacityPercent.get(),
    };
    // In place: a reading copies only what changed since the last one.
    displayState.modifyIfChanged([&](DisplayState& display) {
        using DisplayStateBuilder::assignIfDifferent;
        bool changed = DisplayStateBuilder::refresh(display, inputs);
        // `|=` rather than `||`, so each assignment runs even when an earlier one already found a
        // change.
        changed |= assignIfDifferent(display.componentPowerAvg_W, consumption_.averageWatts());
        changed |= assignIfDifferent(display.systemConsumption_W, state.systemConsumption_W());
        changed |= assignIfDifferent(display.sessionEnergy_Wh, consumption_.sessionEnergy_Wh());
        changed |= assignIfDifferent(display.lifetimeEnergy_Wh, lifetimeEnergy_Wh_);
        displayedDesignCycleCount_ = display.designCycleCount;
        return changed;
    });
}

void PowerViewModel::appendLiveSample(const PowerState& state,
                                      const std::optional<ComponentPower>& componentPower) {
    if (lastLiveTickTimestamp_) {
        // Keeps every list in time order: a late reading is not appended anywhere.
        if (state.timestamp < *lastLiveTickTimestamp_) return;
        // Measured from the previous reading, not from a scale's last sample, so the normal 1800 s
        // distance of the thirty-day scale is no gap. Exactly 300 s is not one either; 301 s is.
        if (state.timestamp - *lastLiveTickTimestamp_ > kLiveGap) {
            const auto scales = allCases<HistoryTimeScale>();
            liveGapPendingScales_ = {scales.begin(), scales.end()};
        }
    }
    // Set even when no scale takes the reading, so steady readings between two sparse samples do
    // not add up to a gap.
    lastLiveTickTimestamp_ = state.timestamp;

    // Copies the map but not the samples, as each list is one shared pointer; the published cache
    // stays untouched until the set below.
    PowerHistoryCache cache = historicalCache.get();
    const PowerSample sample = PowerHistoryCaches::liveSample(state, componentPower);
    if (PowerHistoryCaches::appendLive(cache, sample, liveGapPendingScales_)) {
        historicalCache.set(std::move(cache));
    }
}

std::function<void()> PowerViewModel::whileAlive(std::function<void()> completion) const {
    // The weak pointer does not prolong the token's life. It is tested when the callable runs, not
    // when it is made, and on the main thread, where the view model is also destroyed, so the
    // object cannot vanish between the test and the call.
    return [alive = std::weak_ptr<const bool>(alive_), completion = std::move(completion)] {
        if (!alive.expired()) completion();
    };
}

}  // namespace pelmox
