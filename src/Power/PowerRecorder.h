#pragma once

#include <memory>
#include <optional>

#include "Models/Power/ComponentPower.h"
#include "Models/Power/ComponentPowerValidator.h"
#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Power/BatteryEpochTracker.h"
#include "Power/ComponentReading.h"
#include "Power/ReadingCadence.h"
#include "Power/SessionRecorder.h"

namespace pelmox {

class NotificationCenter;
class PelmoxDatabase;
class UserDefaults;

// What the power monitor writes to the history store from its readings: the open session on
// every reading, one sample every 30 s at most, a capacity row when the health moves by half a
// point or a new day starts, and the battery epochs.
//
// Poll queue only, like the monitor's tick. The database, the notification centre and the
// defaults outlive it.
class PowerRecorder {
  public:
    static constexpr double sampleTimeInterval = 30;   // s between stored samples
    static constexpr double capacityHealthStep = 0.5;  // percentage points

    PowerRecorder(PelmoxDatabase& database, std::shared_ptr<Clock> clock,
                  NotificationCenter& notifications, UserDefaults* defaults,
                  SessionRecorder::AnswerOnPoll answerOnPoll);

    // Records one delivered reading taken at `now`.
    void record(const PowerState& state, const PowerSnapshot& snapshot,
                const ComponentReading& reading, WallTime now, double pollingInterval,
                bool forceDischargeActive);

    SessionRecorder& sessions() { return sessions_; }

  private:
    void recordSample(const PowerState& state, const std::optional<ComponentPower>& componentPower,
                      const ComponentPowerValidation& componentValidation);
    void recordCapacityLog(const PowerSnapshot& snap);

    PelmoxDatabase& database_;
    const std::shared_ptr<Clock> clock_;
    SessionRecorder sessions_;
    BatteryEpochTracker epochs_;
    ReadingCadence sampleCadence_{sampleTimeInterval};
    std::optional<WallTime> lastPersistedPowerSampleTimestamp_;
    double lastCapacityHealth_ = 0;  // 0: no capacity row yet
    std::optional<WallTime> lastCapacityLogDate_;
};

}  // namespace pelmox
