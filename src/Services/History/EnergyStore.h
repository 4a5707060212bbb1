#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Services/History/EnergyHistoryCache.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

class EnergyRollup;
class PelmoxDatabasePrivate;

// The energy rows of processes and AI agents: batch inserts, the bucketed series of the top
// consumers, the per-identifier summaries, and the cache of the energy charts' answers. Long
// ranges read their whole hours from the hourly rollup.
//
// Unlike the other reads, the energy reads may be called from work on the database queue: they
// run inline there.
class EnergyStore {
public:
    EnergyStore(PelmoxDatabasePrivate& database, EnergyRollup& rollup) : d_(database), rollup_(rollup) {}

    // Queues one flushed batch of process or AI-agent energy rows and returns at once. The batch
    // is one transaction: all its rows or none are stored, and only a committed batch (an
    // empty one included) advances the kind's revision.
    void insertProcessEnergy(std::vector<TrackedEnergyRecord> records);
    void insertAIAgentEnergy(std::vector<TrackedEnergyRecord> records);

    // The watt series of the `topN` identifiers with the most energy in [from, to], in buckets
    // of (to - from) / maxPoints seconds (at least 1 s; maxPoints below 1 counts as 1), each
    // point a duration-weighted mean. Empty buckets give no point. `topN` is clamped to
    // 1...10000. Blocks until the queue ran it (inline on the queue); empty when nothing can be
    // read.
    EnergySeries queryProcessEnergy(WallTime from, WallTime to, int maxPoints, int topN);
    EnergySeries queryAIAgentEnergy(WallTime from, WallTime to, int maxPoints, int topN);

    // One summary per identifier in [from, to], most energy first, at most `limit` (clamped to
    // 1...10000). Blocks like the series; empty when nothing can be read.
    std::vector<TrackedEnergySummary> queryProcessEnergySummaries(WallTime from, WallTime to, int limit);
    std::vector<TrackedEnergySummary> queryAIAgentEnergySummaries(WallTime from, WallTime to, int limit);

    // The energy series (top 6, 200 points) and summaries (500) of one kind for [from, to],
    // from the cache when the stored records behind an earlier answer for `window` provably
    // are those of [from, to], otherwise built afresh and cached. Blocks; call off the queue.
    // Never fails: a closed store, a reversed range or a failed read gives an empty snapshot.
    EnergyHistorySnapshot cachedEnergyHistory(EnergyHistoryKind kind, EnergyHistoryWindow window,
                                              WallTime from, WallTime to);

    // Test hooks, on the database queue only: the kind's revision (0 before any batch), and how
    // many times cachedEnergyHistory built an answer instead of answering from the cache.
    std::uint64_t energyRevision(EnergyHistoryKind kind) const;
    std::uint64_t energyHistoryBuildCount() const { return energyHistoryBuilds_; }

private:
    friend class HistoryMaintenance;

    // Retention empties the cache, on the queue, before it deletes anything.
    void clearCachedHistory() { energyHistoryCache_.clear(); }

    // False when the batch was not stored (reported).
    bool insertBatch(EnergyHistoryKind kind, const std::vector<TrackedEnergyRecord>& records);
    // The common bodies of the public pairs; run on the queue.
    EnergySeries querySeries(EnergyHistoryKind kind, WallTime from, WallTime to, int maxPoints, int topN);
    // The series of the given identifiers (in any order); empty without identifiers.
    EnergySeries querySeriesOf(EnergyHistoryKind kind, WallTime from, WallTime to, int maxPoints,
                               const std::vector<std::string>& identifiers);
    std::vector<TrackedEnergySummary> querySummaries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                                     int limit);

    EnergyHistorySnapshot energyHistoryJob(EnergyHistoryKind kind, EnergyHistoryWindow window, WallTime from,
                                           WallTime to);
    EnergyHistoryEntry buildEnergyHistoryEntry(EnergyHistoryKind kind, WallTime from, WallTime to);
    std::int32_t readDataVersion();
    std::optional<WallTime> firstTimestamp(const std::string& sql, std::initializer_list<WallTime> args);

    PelmoxDatabasePrivate& d_;
    EnergyRollup& rollup_;
    // On the queue.
    EnergyHistoryCache energyHistoryCache_;
    std::array<std::uint64_t, kEnergyHistoryKindCount> energyRevision_{};
    std::uint64_t energyHistoryBuilds_ = 0;
};

}  // namespace pelmox
