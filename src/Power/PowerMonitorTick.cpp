// The tick: one reading from provider to delivered state, on the poll queue.

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Power/BatteryDiagnosticsBuilder.h"
#include "Power/PowerMonitor.h"
#include "Services/Readers/ThermalMonitor.h"

namespace pelmox {
namespace {

// W the system draws, for checking component power against it.
std::optional<double> systemConsumption(const PowerSnapshot& snapshot, double raw) {
    // Battery power is positive while charging and negative while discharging: 60 W in with 20 W
    // going to the battery leaves 40 W for the system, and 30 W in with -5 W gives 35 W.
    // Mismatched readings stop at 0.
    if (auto powerIn = snapshot.systemPowerIn_W()) return std::max(*powerIn - raw, 0.0);
    // With external power but no input figure, the battery's share alone cannot tell what the
    // system draws, so the answer is unknown rather than 0.
    if (snapshot.externalConnected) return std::nullopt;
    return std::max(-raw, 0.0);
}

// Prefers the capacity figures, then the system's percentage. A result of 0 can therefore also
// mean that neither was available.
double statePercentage(const PowerSnapshot& s) {
    if (s.maxCapacity_mAh > 0) return s.batteryPercentage();
    if (s.iopsPercent) return static_cast<double>(*s.iopsPercent);
    return 0;
}

// Every field that comes straight from the snapshot.
PowerState stateFromSnapshot(const PowerSnapshot& s) {
    // Smoothed watts, phase, thermal state, diagnostics, the calculated minutes and component
    // figures are left at their defaults here; poll() fills them in later.
    PowerState state;
    state.batteryPercentage = statePercentage(s);
    state.iopsPercent = s.iopsPercent;
    state.batteryHealth = s.batteryHealth();
    state.cycleCount = s.cycleCount;
    state.batterySerial = s.batterySerial;
    state.temperature_C = s.temperature_C();
    state.isCharging = s.isCharging;
    state.externalConnected = s.externalConnected;
    state.fullyCharged = s.fullyCharged;
    state.batteryInstalled = s.batteryInstalled;
    // Still the unsmoothed value; smooth() passes this field on to the estimator afterwards.
    state.timeRemaining_min = s.timeRemaining_min;
    state.adapterWatts = s.adapterWatts;
    state.adapterActualWatts = s.adapterActualWatts();
    state.timestamp = s.timestamp;
    state.voltage_mV = s.voltage_mV;
    state.instantAmperage_mA = s.instantAmperage_mA;
    state.currentCapacity_mAh = s.currentCapacity_mAh;
    state.maxCapacity_mAh = s.maxCapacity_mAh;
    state.designCapacity_mAh = s.designCapacity_mAh;
    state.adapterCurrent_mA = s.adapterCurrent_mA;
    state.adapterVoltage_mV = s.adapterVoltage_mV;
    state.systemPowerIn_W = s.systemPowerIn_W();
    state.systemLoad_W = s.systemLoad_W();
    state.systemCurrentIn_mA = s.systemCurrentIn_mA;
    state.systemVoltageIn_mV = s.systemVoltageIn_mV;
    state.connectionType = s.connectionType;
    state.wallPowerEstimate_W = s.wallPowerEstimate_W();
    return state;
}

}  // namespace

bool PowerMonitor::shouldDeferPostWakeSnapshot(double rawWattage, WallTime now,
                                               std::optional<WallTime> deadline) {
    // Both limits are strict: two seconds after a wake, -0.3 W is deferred but -0.5 W is accepted,
    // and at the deadline itself any wattage is accepted.
    return deadline && now < *deadline && std::fabs(rawWattage) < deferralThresholdW;
}

void PowerMonitor::poll() {
    const auto heldReading = holdReading();
    // Runs before the knobs are copied, so a job that changes one affects this tick, and before
    // the fetch, so jobs run even when no snapshot comes.
    runWorkWithThisPoll();
    const KnobCopy knobs = copyKnobs();
    auto snapshot = fallback_.fetch(knobs.provider.get());
    if (!snapshot) {
        fallback_.noteMissingSnapshot();
        // The deadline is tested for presence, not for having passed: after a wake, missing
        // snapshots keep retrying every second until a reading is accepted or stop() clears it.
        if (wakeReanchorDeadline_) scheduleWakeReanchorRetry();
        return;
    }

    // A battery that reads near-zero current right after wake is not averaged in.
    const double raw = snapshot->rawWattage();
    if (shouldDeferPostWakeSnapshot(raw, clock_->now(), wakeReanchorDeadline_)) {
        scheduleWakeReanchorRetry();
        return;
    }
    // The first accepted reading closes the window, so a near-zero reading later in the same five
    // seconds is no longer deferred.
    wakeReanchorDeadline_.reset();
    cancelWakeReanchor();

    PowerState state = stateFromSnapshot(*snapshot);
    const double smoothed = smooth(*snapshot, raw, knobs.pollingInterval, state);

    // One instant for the components, histories, rails and recorder, so what this tick stores
    // lines up.
    const WallTime now = clock_->now();
    const double componentInterval =
        componentCardVisible() ? visibleComponentSampleInterval : hiddenComponentSampleInterval;
    const auto reading = components_.read(now, componentInterval, knobs.provider.get(),
                                          systemConsumption(*snapshot, raw));
    // Comes before the time estimate below, which reads the recent wattage back from these
    // histories.
    histories_.append(now, knobs.pollingInterval, smoothed, *snapshot, reading);

    state.diagnostics = BatteryDiagnosticsBuilder::build(*snapshot, *connectionTypes_);
    state.thermalState = currentThermalState(knobs.provider.get());
    // Needs the thermal state set just above, and the estimate after it needs the phase. The clock
    // is read afresh because component sampling may have taken time.
    state.phase = powerPhaseFrom(
        *snapshot, smoothed, {state.thermalState, secondsBetween(lastWakeTime_, clock_->now())});
    state.calculatedTimeRemaining_min = TimeRemainingEstimator::estimate(
        *snapshot, state.phase, smoothed,
        histories_.recentWattage(TimeRemainingEstimator::recentSamplesForEstimate));
    state.componentPower = reading.validation.value;
    state.systemPowerRails = components_.sampleRails(now, componentInterval, knobs.provider.get());

    // Skips the store only: the in-memory histories and the delivery go on. Recording has to
    // precede deliver(), which moves the state away.
    if (!knobs.skipDatabaseRecording) {
        recorder_.record(state, *snapshot, reading, now, knobs.pollingInterval,
                         forceDischargeActive());
    }
    deliver(std::move(state));
}

double PowerMonitor::smooth(const PowerSnapshot& snapshot, double raw, double pollingInterval,
                            PowerState& state) {
    // A new charging situation starts the averages over rather than blending across it; only the
    // situation is kept, not a copy of the whole reading.
    const ChargingSituation situation{snapshot.externalConnected, snapshot.isCharging, snapshot.fullyCharged};
    // Plugging in flips externalConnected and so resets both averages before this reading is fed
    // in. On the first reading there is nothing to compare, so nothing is reset.
    if (lastSituation_ && *lastSituation_ != situation) resetAverages();
    lastSituation_ = situation;

    // Two and a half intervals, but at least a minute: 30 s gives 75 s, while 5 s gives 60 s
    // instead of 12.5 s.
    const double maxDt = std::max(pollingInterval * 2.5, 60.0);
    state.smoothedWattage = wattageEMA_.update(raw, clock_->now(), maxDt);
    timeRemaining_.smoothBatteryMinutes(state.timeRemaining_min, clock_->now(), maxDt);
    return state.smoothedWattage;
}

void PowerMonitor::runWithNextPoll(std::function<void()> work) {
    std::lock_guard lock(stateLock_);
    withNextPoll_.push_back(std::move(work));
}

void PowerMonitor::runWorkWithThisPoll() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(stateLock_);
        // Swapped out so that the jobs run without the lock. A job may then call runWithNextPoll()
        // without deadlocking, and what it adds waits for the following tick.
        work.swap(withNextPoll_);
    }
    for (auto& job : work) job();
}

PowerMonitor::KnobCopy PowerMonitor::copyKnobs() const {
    // One lock for all three, so they belong to the same moment. The remaining knobs are read
    // where the tick uses them.
    std::lock_guard lock(stateLock_);
    return {provider_, skipDatabaseRecording_, pollingInterval_};
}

ThermalState PowerMonitor::currentThermalState(PowerDataProvider* provider) const {
    if (provider) {
        // A simulated state takes precedence over the machine's own.
        if (auto simulated = provider->simulatedThermalState()) return *simulated;
    }
    return thermalMonitor_ ? thermalMonitor_->currentState() : ThermalState::nominal;
}

void PowerMonitor::deliver(PowerState state) {
    // Taken here because the histories belong to the poll queue; the main queue gets its own
    // snapshot.
    HistorySnapshot history = popoverOpen() ? histories_.snapshot() : HistorySnapshot::empty;
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    mainQueue_->post([weak, state = std::move(state), history = std::move(history)]() mutable {
        auto self = weak.lock();
        // A state that arrives after the monitor is gone, or with no callback set, is dropped.
        if (self && self->onStateUpdate_) self->onStateUpdate_(std::move(state), std::move(history));
    });
}

}  // namespace pelmox
