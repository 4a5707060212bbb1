#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Models/History/TrackedEnergyRecord.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Support/HistoryTestSupport.h"

namespace pelmox::test {

// 2023-11-14 22:13:20 UTC: energy rows of the tests lie at whole seconds after it.
inline WallTime energyEpoch() { return WallTime(std::chrono::seconds(1'700'000'000)); }

inline WallTime at(double seconds) {
    return energyEpoch() + std::chrono::duration_cast<WallTime::duration>(
                               std::chrono::duration<double>(seconds));
}

inline TrackedEnergyRecord energyRecord(std::string identifier, double seconds, double watts,
                                        double observed = 60, double energyWh = 1,
                                        HistoricalValueQuality quality =
                                            HistoricalValueQuality::measured) {
    TrackedEnergyRecord record;
    record.timestamp = at(seconds);
    record.identifier = std::move(identifier);
    record.averageCPU = 5;
    record.averageWatts = watts;
    record.peakWatts = watts;
    record.sampleCount = 4;
    record.observedDuration = observed;
    record.energyWh = energyWh;
    record.coverageRatio = 1;
    record.quality = quality;
    record.source = std::string(kProcessEnergySource);
    return record;
}

// Waits until everything queued on the store before it has run.
inline void drain(PelmoxDatabase& store) {
    store.sync([] {});
}

inline std::uint64_t revisionOf(PelmoxDatabase& store, EnergyHistoryKind kind) {
    return store.sync([&] { return store.energy().energyRevision(kind); });
}

inline std::uint64_t buildsOf(PelmoxDatabase& store) {
    return store.sync([&] { return store.energy().energyHistoryBuildCount(); });
}

inline void insertEnergy(PelmoxDatabase& store, EnergyHistoryKind kind,
                         std::vector<TrackedEnergyRecord> records) {
    if (kind == EnergyHistoryKind::processes) {
        store.energy().insertProcessEnergy(std::move(records));
    } else {
        store.energy().insertAIAgentEnergy(std::move(records));
    }
    drain(store);
}

// The table and identifier column of a kind, for reading back.
inline std::string energyTableName(EnergyHistoryKind kind) {
    return kind == EnergyHistoryKind::processes ? "process_energy" : "ai_agent_energy";
}
inline std::string energyIdentifierColumn(EnergyHistoryKind kind) {
    return kind == EnergyHistoryKind::processes ? "process_name" : "agent_id";
}

// Makes the next COMMIT of the store fail with a constraint error (19) while `event` (e.g.
// "AFTER INSERT ON process_energy") fires: the trigger adds a row that breaks a deferred
// foreign key, which SQLite checks only at COMMIT and which leaves the transaction open.
inline void armCommitFault(PelmoxDatabase& store, SqliteFile& file, const std::string& event) {
    store.sync([&] { PelmoxDatabasePrivate::get(store).execute("PRAGMA foreign_keys = ON"); });
    ASSERT_EQ(file.exec("CREATE TABLE IF NOT EXISTS fault_parent (id INTEGER PRIMARY KEY);"
                        "CREATE TABLE IF NOT EXISTS fault_child (parent INTEGER REFERENCES "
                        "fault_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                        "CREATE TRIGGER commit_fault " + event +
                        " BEGIN INSERT INTO fault_child VALUES (42); END;"),
              SQLITE_OK);
}

inline void disarmCommitFault(SqliteFile& file) {
    ASSERT_EQ(file.exec("DROP TRIGGER commit_fault"), SQLITE_OK);
}

}  // namespace pelmox::test
