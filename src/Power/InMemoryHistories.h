#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/Power/PowerSnapshot.h"
#include "Platform/Concurrency/Clock.h"
#include "Power/ComponentReading.h"
#include "Power/PowerHistory.h"
#include "Power/ReadingCadence.h"

namespace pelmox {

class PelmoxDatabase;

// The power monitor's five hours of chart series in memory: smoothed battery watts, power in,
// system load and five component rings of 600 points, one point every 30 s at most, seeded
// from the history store when the monitor first starts.
//
// Poll queue only, like the monitor's tick.
class InMemoryHistories {
  public:
    // The series, oldest first, delivered with every state. Component keys ("ECPU", "PCPU",
    // "GPU", "ANE", "DRAM") are present only when their ring holds samples.
    struct Snapshot {
        std::vector<double> wattageValues;  // W, positive while charging
        std::vector<WallTime> wattageTimestamps;
        std::vector<double> systemPowerInValues;
        std::vector<WallTime> systemPowerInTimestamps;
        std::vector<double> systemLoadValues;
        std::vector<WallTime> systemLoadTimestamps;
        std::map<std::string, std::vector<double>> componentData;
        std::map<std::string, std::vector<WallTime>> componentTimestamps;

        // Every series empty: what the owner gets while the popover is closed.
        static const Snapshot empty;

        bool operator==(const Snapshot&) const = default;
    };

    static constexpr std::int64_t historyCapacity = 600;
    static constexpr double historyTimeInterval = 30;  // s between ring appends
    static constexpr double seedWindow = 600;          // s
    static constexpr std::int64_t seedMaxPoints = 200;

    // One point for a tick at `now`, when 30 s have passed since the last: `smoothed` watts,
    // the snapshot's power in and load when it has them, and the components when `reading` is
    // fresh.
    void append(WallTime now, double pollingInterval, double smoothed,
                const PowerSnapshot& snapshot, const ComponentReading& reading);
    // Appends the stored samples of the ten minutes before `now` (at most 200) after what the
    // rings hold. The append cadence is left as it is, so the next tick appends at once.
    void seed(PelmoxDatabase& database, WallTime now);
    // Empties every ring; the next tick appends at once.
    void clear();
    // The newest `n` smoothed watts, oldest first.
    std::vector<double> recentWattage(std::int64_t n) const { return history_.last(n); }
    Snapshot snapshot() const;

  private:
    PowerHistory history_{historyCapacity};
    PowerHistory systemPowerInHistory_{historyCapacity};
    PowerHistory systemLoadHistory_{historyCapacity};
    PowerHistory ecpuHistory_{historyCapacity};
    PowerHistory pcpuHistory_{historyCapacity};
    PowerHistory gpuHistory_{historyCapacity};
    PowerHistory aneHistory_{historyCapacity};
    PowerHistory dramHistory_{historyCapacity};
    ReadingCadence historyCadence_{historyTimeInterval};
};

}  // namespace pelmox
