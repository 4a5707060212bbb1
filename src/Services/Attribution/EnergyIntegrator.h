#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// One name (process or agent) in one sample of an energy tracker.
struct EnergySampleValue {
    double watts = 0;
    double cpu = 0;  // % of one core
    std::string source;
};
using EnergyBatch = std::map<std::string, EnergySampleValue>;

// One name's totals since the last flush.
struct EnergyAccumulator {
    double energyWh = 0;
    double weightedCpuSeconds = 0;       // ∫ cpu % dt
    double peakWatts = 0;
    double observedSeconds = 0;          // integrated intervals
    double missingSeconds = 0;           // intervals too long to integrate
    double weightedCoverageSeconds = 0;  // ∫ coverage dt
    std::int64_t count = 0;              // samples the name was present in
    std::string source;
};
using EnergyAccumulators = std::map<std::string, EnergyAccumulator>;

// The arithmetic of an energy tracker: turns samples of watts per name into an eleven-minute
// series per name and into energy totals, integrating between consecutive samples with the
// trapezoid rule. A name missing from a sample counts as 0 W there, so a process that appears
// once is integrated up from and back down to zero. Intervals over 300 s (sleep, a stalled
// queue) are booked as missing time, not energy. Not thread-safe: its tracker locks it.
//
// Worked example: 2 W at t = 0 s, 4 W at t = 10 s add 10 × (2 + 4) / 2 / 3600 = 0.00833 Wh.
class EnergyIntegrator {
  public:
    static constexpr auto kMaxSeriesAge = std::chrono::seconds(660);
    static constexpr auto kPruneInterval = std::chrono::seconds(30);
    static constexpr auto kMaxIntegratedInterval = std::chrono::seconds(300);

    // `fullCoverageName` is counted with coverage 1 whatever the sample's coverage (the process
    // tracker's "Other" row, which by definition covers what the others do not).
    explicit EnergyIntegrator(std::optional<std::string> fullCoverageName = std::nullopt);

    // Folds in one sample taken at `now`; `coverage` is the attributed share of the package
    // power, 0 to 1.
    void add(EnergyBatch batch, double coverage, WallTime now);

    // The totals since the last take, leaving none; series and the previous sample stay, so
    // integration goes on across flushes.
    EnergyAccumulators takeAccumulators();
    const EnergySeries& recentSeries() const { return series_; }

    // One record per name with observed time, stamped `timestamp`, quality "estimated";
    // averageWatts × observedDuration / 3600 equals energyWh.
    static std::vector<TrackedEnergyRecord> records(const EnergyAccumulators& totals,
                                                    WallTime timestamp);

  private:
    void integrate(const std::string& name, const EnergySampleValue* current,
                   const EnergySampleValue* previous, double seconds, double coverage);
    void pruneIfDue(WallTime now);

    std::optional<std::string> fullCoverageName_;
    EnergySeries series_;
    EnergyAccumulators accumulators_;
    EnergyBatch previousBatch_;
    std::optional<WallTime> previousTime_;
    std::optional<WallTime> lastPrune_;
};

}  // namespace pelmox
