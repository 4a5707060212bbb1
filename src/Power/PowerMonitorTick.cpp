// The tick: one reading from provider to delivered state, on the poll queue.

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Values/NumericConversion.h"
#include "Power/BatteryDiagnosticsBuilder.h"
#include "Power/PowerMonitor.h"
#include "Services/Readers/IOReportPowerProvider.h"
#include "Services/Readers/SMCPowerRailReader.h"
#include "Services/Readers/ThermalMonitor.h"

namespace pelmox {
namespace {

const char* const componentUnavailable = "IOReport component telemetry unavailable";

double secondsSince(std::optional<WallTime> earlier, WallTime now) {
    return earlier ? secondsBetween(*earlier, now) : 0;
}

// W the system draws, for checking component power against it.
std::optional<double> systemConsumption(const PowerSnapshot& snapshot, double raw) {
    if (auto powerIn = snapshot.systemPowerIn_W()) return std::max(*powerIn - raw, 0.0);
    if (snapshot.externalConnected) return std::nullopt;
    return std::max(-raw, 0.0);
}

double statePercentage(const PowerSnapshot& s) {
    if (s.maxCapacity_mAh > 0) return s.batteryPercentage();
    if (s.iopsPercent) return static_cast<double>(*s.iopsPercent);
    return 0;
}

// Every field that comes straight from the snapshot.
PowerState stateFromSnapshot(const PowerSnapshot& s) {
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
    return deadline && now < *deadline && std::fabs(rawWattage) < deferralThresholdW;
}

void PowerMonitor::poll() {
    const auto heldReading = holdReading_ ? holdReading_() : nullptr;
    const KnobCopy knobs = copyKnobs();
    auto snapshot = fetchWithFallback(knobs.provider.get());
    if (!snapshot) {
        noteMissingSnapshot();
        return;
    }

    // A battery that reads near-zero current right after wake is not averaged in.
    const double raw = snapshot->rawWattage();
    if (shouldDeferPostWakeSnapshot(raw, clock_->now(), wakeReanchorDeadline_)) {
        scheduleWakeReanchorRetry();
        return;
    }
    wakeReanchorDeadline_.reset();
    cancelWakeReanchor();

    PowerState state = stateFromSnapshot(*snapshot);
    const double smoothed = smooth(*snapshot, raw, knobs.pollingInterval, state);

    const WallTime now = clock_->now();
    const double componentInterval =
        componentCardVisible() ? visibleComponentSampleInterval : hiddenComponentSampleInterval;
    const auto reading = readComponentPower(now, componentInterval, knobs.provider.get(),
                                            systemConsumption(*snapshot, raw));
    appendToHistories(now, knobs.pollingInterval, smoothed, *snapshot, reading);

    state.diagnostics = BatteryDiagnosticsBuilder::build(*snapshot, *connectionTypes_);
    state.thermalState = currentThermalState(knobs.provider.get());
    state.phase = powerPhaseFrom(
        *snapshot, smoothed, {state.thermalState, secondsBetween(lastWakeTime_, clock_->now())});
    state.calculatedTimeRemaining_min = calculateTimeRemaining(
        *snapshot, state.phase, smoothed, history_.last(recentSamplesForEstimate));
    state.componentPower = reading.validation.value;
    sampleRails(now, componentInterval, knobs.provider.get());
    state.systemPowerRails = lastSystemPowerRails_;

    if (!knobs.skipDatabaseRecording) record(state, *snapshot, reading, now, knobs.pollingInterval);
    deliver(std::move(state));
}

double PowerMonitor::smooth(const PowerSnapshot& snapshot, double raw, double pollingInterval,
                            PowerState& state) {
    // A new charging situation starts the averages over rather than blending across it.
    if (lastSnapshot_ && (lastSnapshot_->externalConnected != snapshot.externalConnected ||
                          lastSnapshot_->isCharging != snapshot.isCharging ||
                          lastSnapshot_->fullyCharged != snapshot.fullyCharged)) {
        wattageEMA_.reset();
        timeEMA_.reset();
    }
    lastSnapshot_ = snapshot;

    const double maxDt = std::max(pollingInterval * 2.5, 60.0);
    state.smoothedWattage = wattageEMA_.update(raw, clock_->now(), maxDt);
    if (snapshot.timeRemaining_min && *snapshot.timeRemaining_min >= 1) {
        const double minutes =
            timeEMA_.update(static_cast<double>(*snapshot.timeRemaining_min), clock_->now(), maxDt);
        state.timeRemaining_min = truncatedInteger<std::int64_t>(minutes);
    }
    return state.smoothedWattage;
}

PowerMonitor::KnobCopy PowerMonitor::copyKnobs() const {
    std::lock_guard lock(stateLock_);
    return {provider_, skipDatabaseRecording_, pollingInterval_};
}

std::optional<PowerSnapshot> PowerMonitor::fetchWithFallback(PowerDataProvider* provider) {
    // The primary is asked first on every tick, also while the fallback is engaged.
    auto snapshot = provider ? provider->fetchSnapshot() : std::nullopt;
    if (snapshot) {
        if (usingFallback_) {
            log_.notice("primary provider recovered after {} failures — disengaging fallback",
                        consecutiveFailures_);
            usingFallback_ = false;
        }
        consecutiveFailures_ = 0;
        return snapshot;
    }
    ++consecutiveFailures_;
    if (consecutiveFailures_ < failuresBeforeFallback) return std::nullopt;
    snapshot = fallbackProvider_ ? fallbackProvider_->fetchSnapshot() : std::nullopt;
    if (!usingFallback_) {
        log_.notice("primary provider failed for {} ticks — engaging IOPS fallback",
                    consecutiveFailures_);
        usingFallback_ = true;
    }
    return snapshot;
}

void PowerMonitor::noteMissingSnapshot() {
    if (consecutiveFailures_ == 1 || consecutiveFailures_ % 10 == 0) {
        log_.error(
            "both primary and fallback providers returned nil ({} consecutive failures) — UI data "
            "is stale",
            consecutiveFailures_);
    }
    if (wakeReanchorDeadline_) scheduleWakeReanchorRetry();
}

PowerMonitor::ComponentReading PowerMonitor::readComponentPower(WallTime now, double interval,
                                                                PowerDataProvider* provider,
                                                                std::optional<double> consumption) {
    if (lastIOReportTime_ && secondsSince(lastIOReportTime_, now) < interval) {
        const bool fresh = secondsSince(lastIOReportTime_, now) < freshComponentAge;
        if (!lastComponentPower_) {
            return {{std::nullopt, HistoricalValueQuality::unavailable, componentUnavailable},
                    fresh};
        }
        return {ComponentPowerValidator::validate(lastComponentPower_, consumption), fresh};
    }
    std::optional<ComponentPower> sample;
    if (provider && provider->isSimulated()) {
        sample = provider->simulatedComponentPower();
    } else if (ioReportProvider_ && ioReportProvider_->isAvailable()) {
        sample = ioReportProvider_->sample(componentSampleWindow);
    } else {
        // Nothing to sample: the next tick tries again.
        return {{std::nullopt, HistoricalValueQuality::unavailable, componentUnavailable}, false};
    }
    auto validation = ComponentPowerValidator::validate(sample, consumption);
    lastIOReportTime_ = now;
    lastComponentPower_ = validation.value;
    return {std::move(validation), true};
}

bool PowerMonitor::cadenceDue(std::optional<WallTime> last, WallTime now, double interval,
                              double pollingInterval) {
    if (!last) return true;
    return secondsBetween(*last, now) >= interval - cadenceTolerance(pollingInterval);
}

double PowerMonitor::cadenceTolerance(double pollingInterval) {
    return std::min(1.0, pollingInterval / 2);
}

bool PowerMonitor::sessionLongEnoughToStore(double seconds, double pollingInterval) {
    return seconds > minimumStoredSession + cadenceTolerance(pollingInterval);
}

void PowerMonitor::appendToHistories(WallTime now, double pollingInterval, double smoothed,
                                     const PowerSnapshot& snapshot,
                                     const ComponentReading& reading) {
    if (!cadenceDue(lastHistoryTime_, now, historyTimeInterval, pollingInterval)) return;
    lastHistoryTime_ = now;
    history_.append(smoothed, now);
    if (auto powerIn = snapshot.systemPowerIn_W()) systemPowerInHistory_.append(*powerIn, now);
    if (auto load = snapshot.systemLoad_W()) systemLoadHistory_.append(*load, now);
    const auto& component = reading.validation.value;
    if (!component || !reading.fresh) return;
    if (auto watts = component->measuredECPUWatts()) ecpuHistory_.append(*watts, now);
    if (auto watts = component->measuredPCPUWatts()) pcpuHistory_.append(*watts, now);
    gpuHistory_.append(component->gpuWatts, now);
    aneHistory_.append(component->aneWatts, now);
    if (auto watts = component->measuredDRAMWatts()) dramHistory_.append(*watts, now);
}

ThermalState PowerMonitor::currentThermalState(PowerDataProvider* provider) const {
    if (provider) {
        if (auto simulated = provider->simulatedThermalState()) return *simulated;
    }
    return thermalMonitor_ ? thermalMonitor_->currentState() : ThermalState::nominal;
}

void PowerMonitor::sampleRails(WallTime now, double interval, PowerDataProvider* provider) {
    if (provider && provider->isSimulated()) {
        lastSystemPowerRails_ = provider->simulatedSystemPowerRails();
        return;
    }
    if (lastRailSampleTime_ && secondsSince(lastRailSampleTime_, now) < interval) return;
    lastSystemPowerRails_ = smcRailReader_ ? smcRailReader_->sample() : std::nullopt;
    lastRailSampleTime_ = now;
}

void PowerMonitor::deliver(PowerState state) {
    HistorySnapshot history = popoverOpen() ? historySnapshotOnPollQueue() : HistorySnapshot::empty;
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    mainQueue_->post([weak, state = std::move(state), history = std::move(history)] {
        auto self = weak.lock();
        if (self && self->onStateUpdate_) self->onStateUpdate_(state, history);
    });
}

}  // namespace pelmox
