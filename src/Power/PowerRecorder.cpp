/*
 * Turns each delivered reading into history writes. record() feeds the session on every call, asks
 * the cadence gate whether a sample row is due, then reconciles the battery epochs and checks
 * whether a capacity row is due. The grading functions label the system and wall figures of a
 * sample. What was last written is remembered in memory alone, so a new recorder starts its
 * comparisons afresh.
 */
#include "Power/PowerRecorder.h"

#include <algorithm>
#include <cmath>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/PowerSample.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"

namespace pelmox {
namespace {

// Measured needs the rail total itself; a consumption the state can still give without it is
// graded inferred.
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
    // The wall must deliver at least what enters the machine and what its components draw. With 60
    // W in and 20 W of components, 55 W is rejected and 60 W passes; missing figures count as 0.
    const double floor =
        std::max(state.systemPowerIn_W.value_or(0), component ? component->totalWatts() : 0);
    return floor <= wall ? HistoricalValueQuality::legacy : HistoricalValueQuality::rejected;
}

}  // namespace

PowerRecorder::PowerRecorder(PelmoxDatabase& database, std::shared_ptr<Clock> clock,
                             NotificationCenter& notifications, UserDefaults* defaults,
                             SessionRecorder::AnswerOnPoll answerOnPoll)
    : database_(database),
      clock_(clock),
      sessions_(database, defaults, std::move(answerOnPoll)),
      epochs_(database, std::move(clock), notifications) {}

void PowerRecorder::record(const PowerState& state, const PowerSnapshot& snapshot,
                           const ComponentReading& reading, WallTime now, double pollingInterval,
                           bool forceDischargeActive) {
    sessions_.track(state, classifySessionMode(state.phase, forceDischargeActive),
                    pollingInterval);

    if (sampleCadence_.pass(now, pollingInterval)) {
        // Behind the sample gate, so a failed left-over write is tried again at the sample pace
        // and not on every poll.
        sessions_.retryLeftOverSession();
        if (reading.fresh) {
            recordSample(state, reading.validation.value, reading.validation);
        } else {
            // The row is still written for its system figures; the quality and reason explain the
            // absent component values.
            recordSample(
                state, std::nullopt,
                {std::nullopt, HistoricalValueQuality::unavailable, "component sample not fresh"});
        }
    }

    // Sessions and samples are done by now; without a battery or a design capacity just the epochs
    // and capacity rows are left out.
    if (snapshot.designCapacity_mAh <= 0 || !snapshot.batteryInstalled) return;
    epochs_.reconcile(snapshot);
    const double health = snapshot.batteryHealth();
    const WallTime today = clock_->now();
    const bool newDay =
        !lastCapacityLogDate_ || !LocalCalendar::isSameDay(*lastCapacityLogDate_, today);
    // The step is taken from the last logged health, so slow drift adds up: after a row at 90.0,
    // readings of 89.8 and 89.6 write nothing on the same day, and 89.5 writes one.
    if (std::fabs(health - lastCapacityHealth_) >= capacityHealthStep || lastCapacityHealth_ == 0 ||
        newDay) {
        lastCapacityHealth_ = health;
        lastCapacityLogDate_ = today;
        recordCapacityLog(snapshot);
    }
}

// --- Samples and capacity

void PowerRecorder::recordSample(const PowerState& state,
                                 const std::optional<ComponentPower>& componentPower,
                                 const ComponentPowerValidation& componentValidation) {
    // Absent for the first sample, 0 after a gap beyond the session limit or a clock that stood
    // still or went back, else the seconds since the last sample.
    std::optional<double> observedDuration;
    if (lastPersistedPowerSampleTimestamp_) {
        const double dt = secondsBetween(*lastPersistedPowerSampleTimestamp_, state.timestamp);
        observedDuration = dt > 0 && dt <= SessionRecorder::sessionMaximumInterval ? dt : 0;
    }
    lastPersistedPowerSampleTimestamp_ = state.timestamp;

    const auto& c = componentPower;
    const auto& rails = state.systemPowerRails;
    auto rail = [&rails](std::optional<double> SystemPowerRails::*field) {
        return rails ? (*rails).*field : std::nullopt;
    };
    // The arguments are positional and the rails share one type, so a swapped pair would still
    // compile. A temperature of 0 or less is stored as absent.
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
    database_.samples().insertPowerSample(sample);
}

void PowerRecorder::recordCapacityLog(const PowerSnapshot& snap) {
    CapacityLogEntry entry;
    entry.timestamp = clock_->now();
    entry.nominalCapacity_mAh = snap.nominalCapacity_mAh;
    entry.designCapacity_mAh = snap.designCapacity_mAh;
    entry.cycleCount = snap.cycleCount;
    entry.healthPct = snap.batteryHealth();
    entry.maxTemperature_C =
        snap.maxTemperature ? static_cast<double>(*snap.maxTemperature) : snap.temperature_C();
    database_.dailyMetrics().insertCapacityLog(entry);
}

}  // namespace pelmox
