#pragma once

#include <array>
#include <string>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

class PelmoxDatabasePrivate;
struct EnergyTable;

// Hourly rollups of the energy rows: per identifier and UTC hour, the sums that the summaries and
// the series are made of. A long window then reads its whole hours from the rollup and only the
// hours it cuts through from the rows, so a year costs about what a day does.
//
// The rollup and the trigger that adds every inserted row to it are created, and filled from
// the rows, in one transaction, so an existing rollup always matches the rows inserted since,
// whoever inserts them. Rows are only ever deleted by retention, from the oldest on: the rollup
// then loses the hours before the oldest row, and that row's hour is summed anew.
//
// Used on the database queue only (during the set-up, on the constructing thread).
class EnergyRollup {
public:
    explicit EnergyRollup(PelmoxDatabasePrivate& database) : d_(database) {}

    // At the set-up, on a file of the current version: creates and fills a kind's rollup when it
    // has none (a long scan, once per file), else drops the hours that retention emptied; a
    // kind's rollup is used once that has succeeded. True when a rollup was created.
    bool prepare();
    // After retention deleted rows, inside its transaction: each ready rollup loses the hours
    // before the oldest row. False, at the first failure (reported), when one could not.
    bool trim();

    // Whether [from, to] holds a whole hour and the kind's rollup is ready.
    bool covers(EnergyHistoryKind kind, WallTime from, WallTime to) const;
    // The summaries as the row query makes them, most energy first, at most `limit`: the whole
    // hours from the rollup, the partial ones at both ends from the rows. Empty on failure.
    std::vector<TrackedEnergySummary> summaries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                                int limit);
    // The series of `identifiers` in buckets of `width` seconds from `from`, each point as the
    // row query would make it. Empty on failure.
    EnergySeries series(EnergyHistoryKind kind, WallTime from, WallTime to, double width,
                        const std::vector<std::string>& identifiers);

private:
    bool tableExists(const EnergyTable& table);
    bool create(const EnergyTable& table);
    bool trim(const EnergyTable& table);

    PelmoxDatabasePrivate& d_;
    std::array<bool, kEnergyHistoryKindCount> ready_{};
};

}  // namespace pelmox
