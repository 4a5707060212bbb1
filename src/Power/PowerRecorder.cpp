// What the monitor writes to the history store: sessions, samples, capacity rows and battery
// epochs. Poll queue only.

#include <algorithm>
#include <cmath>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/PowerSample.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Power/PowerMonitor.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"

namespace pelmox {
namespace {

HistoricalValueQuality systemPowerQuality(const PowerState& state) {
    if (state.systemPowerRails && state.systemPowerRails->systemTotalWatts)
        return HistoricalValueQuality::measured;
    return state.systemConsumption_W() ? HistoricalValueQuality::inferred
                                       : HistoricalValueQuality::unavailable;
}

// A plausible wall figure is graded legacy, as the schema migration grades older rows with one.
HistoricalValueQuality wallEstimateQuality(const PowerState& state,
                                           const std::optional<ComponentPower>& component) {
    if (!state.wallPowerEstimate_W) return HistoricalValueQuality::unavailable;
    const double wall = *state.wallPowerEstimate_W;
    if (!std::isfinite(wall)) return HistoricalValueQuality::rejected;
    const double floor =
        std::max(state.systemPowerIn_W.value_or(0), component ? component->totalWatts() : 0);
    return floor <= wall ? HistoricalValueQuality::legacy : HistoricalValueQuality::rejected;
}

}  // namespace

void PowerMonitor::record(const PowerState& state, const PowerSnapshot& snapshot,
                          const ComponentReading& reading, WallTime now, double pollingInterval) {
    trackSession(state, classifySessionMode(state.phase, forceDischargeActive()), pollingInterval);

    if (cadenceDue(lastSampleTime_, now, sampleTimeInterval, pollingInterval)) {
        lastSampleTime_ = now;
        retryLeftOverSession();
        if (reading.fresh) {
            recordSample(state, reading.validation.value, reading.validation);
        } else {
            recordSample(
                state, std::nullopt,
                {std::nullopt, HistoricalValueQuality::unavailable, "component sample not fresh"});
        }
    }

    if (snapshot.designCapacity_mAh <= 0 || !snapshot.batteryInstalled) return;
    reconcileBatteryEpoch(snapshot);
    const double health = snapshot.batteryHealth();
    const WallTime today = clock_->now();
    const bool newDay =
        !lastCapacityLogDate_ || !LocalCalendar::isSameDay(*lastCapacityLogDate_, today);
    if (std::fabs(health - lastCapacityHealth_) >= capacityHealthStep || lastCapacityHealth_ == 0 ||
        newDay) {
        lastCapacityHealth_ = health;
        lastCapacityLogDate_ = today;
        recordCapacityLog(snapshot);
    }
}

// --- Sessions

void PowerMonitor::trackSession(const PowerState& state, PowerSessionMode mode, double pollingInterval) {
    if (!state.batteryInstalled) return;
    if (!currentSession_) {
        startNewSession(state, mode);
    } else if (currentSession_->mode == mode) {
        sessionEnergy_.append(state.timestamp, state.smoothedWattage, sessionMaximumInterval);
        lastTrackedState_ = state;
        if (sessionCheckpoint_) sessionCheckpoint_->update(sessionUpTo(state));
    } else {
        endCurrentSession(state, pollingInterval);
        startNewSession(state, mode);
    }
}

void PowerMonitor::startNewSession(const PowerState& state, PowerSessionMode mode) {
    if (!state.batteryInstalled) return;
    SessionRecord session;
    session.id = UUID::random();
    session.startTime = state.timestamp;
    session.endTime = state.timestamp;
    session.startPct = state.batteryPercentage;
    session.endPct = state.batteryPercentage;
    session.isCharging = mode == PowerSessionMode::charging;
    session.mode = mode;
    session.quality = HistoricalValueQuality::measured;
    currentSession_ = session;
    sessionEnergy_ = SessionEnergyAccumulator{};
    sessionEnergy_.append(state.timestamp, state.smoothedWattage, sessionMaximumInterval);
    lastTrackedState_ = state;
}

void PowerMonitor::endCurrentSession(const PowerState& state, double pollingInterval) {
    if (!currentSession_) return;
    const SessionRecord session = sessionUpTo(state);
    // Shorter sessions are dropped without trace.
    if (sessionLongEnoughToStore(secondsBetween(session.startTime, session.endTime), pollingInterval))
        database_->sessions().insertSession(session);
    if (sessionCheckpoint_) sessionCheckpoint_->clear();
    currentSession_.reset();
    lastTrackedState_.reset();
    sessionEnergy_ = SessionEnergyAccumulator{};
}

SessionRecord PowerMonitor::sessionUpTo(const PowerState& state) const {
    SessionRecord session = *currentSession_;
    session.endTime = state.timestamp;
    session.endPct = state.batteryPercentage;
    sessionEnergy_.fillEnergyFigures(session);
    return session;
}

// A checkpoint left at start belongs to a run that did not end its session: it is stored as
// ending at its last checkpoint, under the rule for every session.
void PowerMonitor::storeLeftOverSession() {
    if (!sessionCheckpoint_) return;
    const auto session = sessionCheckpoint_->leftOver();
    if (!session) return;
    if (!sessionLongEnoughToStore(secondsBetween(session->startTime, session->endTime), 0)) {
        sessionCheckpoint_->leftOverStored();
        return;
    }
    log_.notice("storing the open session of a run that did not stop cleanly, ended at its last "
                "checkpoint");
    leftOverSession_ = *session;
    retryLeftOverSession();
}

void PowerMonitor::retryLeftOverSession() {
    if (!leftOverSession_ || leftOverSessionInFlight_) return;
    leftOverSessionInFlight_ = true;
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    database_->sessions().insertSession(*leftOverSession_, [weak](HistoryWriteResult result) {
        if (const auto self = weak.lock()) {
            self->queueOnPoll([result](PowerMonitor& monitor) { monitor.leftOverSessionWritten(result); });
        }
    });
}

// A session the history refuses (its id is stored already, by a run that died before it could
// remove the copy) is in the history as far as it ever can be: its copy goes too.
void PowerMonitor::leftOverSessionWritten(HistoryWriteResult result) {
    leftOverSessionInFlight_ = false;
    if (!leftOverSession_ || result == HistoryWriteResult::failed) return;
    if (result == HistoryWriteResult::refused) {
        log_.notice("the open session of a run that did not stop cleanly was refused by the history; its "
                    "checkpoint is dropped");
    }
    leftOverSession_.reset();
    if (sessionCheckpoint_) sessionCheckpoint_->leftOverStored();
}

// --- Samples and capacity

void PowerMonitor::recordSample(const PowerState& state,
                                const std::optional<ComponentPower>& componentPower,
                                const ComponentPowerValidation& componentValidation) {
    std::optional<double> observedDuration;
    if (lastPersistedPowerSampleTimestamp_) {
        const double dt = secondsBetween(*lastPersistedPowerSampleTimestamp_, state.timestamp);
        observedDuration = dt > 0 && dt <= sessionMaximumInterval ? dt : 0;
    }
    lastPersistedPowerSampleTimestamp_ = state.timestamp;

    const auto& c = componentPower;
    const auto& rails = state.systemPowerRails;
    auto rail = [&rails](std::optional<double> SystemPowerRails::*field) {
        return rails ? (*rails).*field : std::nullopt;
    };
    PowerSample sample(
        state.timestamp, state.smoothedWattage, state.batteryPercentage,
        c ? c->measuredECPUWatts() : std::nullopt, c ? c->measuredPCPUWatts() : std::nullopt,
        c ? std::optional(c->gpuWatts) : std::nullopt,
        c ? std::optional(c->aneWatts) : std::nullopt, c ? c->measuredDRAMWatts() : std::nullopt,
        state.systemLoad_W, state.systemPowerIn_W, state.wallPowerEstimate_W,
        thermalStateNumber(state.thermalState), state.isCharging, state.externalConnected,
        state.temperature_C > 0 ? std::optional(state.temperature_C) : std::nullopt,
        observedDuration, componentValidation.quality, systemPowerQuality(state),
        wallEstimateQuality(state, componentPower), componentValidation.rejectionReason,
        rail(&SystemPowerRails::systemTotalWatts), rail(&SystemPowerRails::batteryWatts),
        rail(&SystemPowerRails::dcInWatts), rail(&SystemPowerRails::thunderboltLeftWatts),
        rail(&SystemPowerRails::thunderboltRightWatts), rail(&SystemPowerRails::pdBrightnessWatts));
    database_->samples().insertPowerSample(sample);
}

void PowerMonitor::recordCapacityLog(const PowerSnapshot& snap) {
    CapacityLogEntry entry;
    entry.timestamp = clock_->now();
    entry.nominalCapacity_mAh = snap.nominalCapacity_mAh;
    entry.designCapacity_mAh = snap.designCapacity_mAh;
    entry.cycleCount = snap.cycleCount;
    entry.healthPct = snap.batteryHealth();
    entry.maxTemperature_C =
        snap.maxTemperature ? static_cast<double>(*snap.maxTemperature) : snap.temperature_C();
    database_->dailyMetrics().insertCapacityLog(entry);
}

// --- Battery epochs

// A serial counts only once seen on two consecutive readings, so a glitching read never opens
// an epoch.
void PowerMonitor::reconcileBatteryEpoch(const PowerSnapshot& snap) {
    if (!snap.batterySerial || snap.batterySerial->empty()) return;
    const std::string& serial = *snap.batterySerial;
    if (batteryEpochInitialized_ && serial == lastReconciledSerial_) {
        pendingSerial_.reset();
        pendingSerialCount_ = 0;
        return;
    }
    if (pendingSerial_ != serial) {
        pendingSerial_ = serial;
        pendingSerialCount_ = 1;
        return;
    }
    if (++pendingSerialCount_ < serialConfirmationThreshold) return;
    batteryEpochInitialized_ = true;
    lastReconciledSerial_ = serial;
    pendingSerial_.reset();
    pendingSerialCount_ = 0;

    const auto epoch = database_->epochs().reconcileBatteryEpoch(
        serial, snap.cycleCount, snap.designCapacity_mAh, snap.nominalCapacity_mAh, clock_->now());
    if (!epoch) return;
    log_.info("battery replacement detected — serial changed, opened epoch {}", epoch->id);
    notifications_.post(pelmoxBatteryReplaced);
}

}  // namespace pelmox
