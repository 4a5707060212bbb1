#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Services/History/HistoryIntegrityCheck.h"
#include "Services/History/HistoryMigrator.h"

namespace pelmox {

class EnergyRollup;
class EnergyStore;
class PelmoxDatabasePrivate;

// The care of the history file: its set-up at launch (connection settings, file modes, tables,
// migrations, energy rollups; run again while another process holds a lock on it), the launch
// integrity check beside the queue, and retention, the only deletion of history by age.
class HistoryMaintenance {
public:
    HistoryMaintenance(PelmoxDatabasePrivate& database, EnergyRollup& rollup, EnergyStore& energy);

    // Queues one retention run and returns at once: empties the energy-history cache, then in one
    // transaction deletes samples, sessions, energy rows and collection intervals older than
    // `retentionDays` (0 or less keeps them forever), daily metrics and capacity rows older than
    // `capacityRetentionDays` (only when retentionDays >= 1), and capacity rows without a design
    // capacity older than a day; then truncates the write-ahead log. Any failure rolls the
    // whole run back. "Now" is read from `clock` when the run starts.
    void pruneOldData(int retentionDays, int capacityRetentionDays,
                      std::shared_ptr<const Clock> clock = Clock::system());

    // Waits until the file's integrity check has finished.
    void waitForQuickCheck() { integrityCheck_.wait(); }

private:
    friend class PelmoxDatabase;

    // At construction, once the file is open: sets it up (or defers that while a lock is held),
    // prepares the cached statements and starts the integrity check.
    void start();
    // Before destruction: interrupts the integrity check.
    void stop() { integrityCheck_.stop(); }

    // The construction steps from the connection settings to the energy rollups, without
    // waiting for locks; false when one of them met a lock held elsewhere.
    bool setUp();
    // The set-up run again before later work while a lock held it up; whether it is done.
    bool setUpAgain();
    void applyConnectionSettings();
    void tightenFilePermissions();
    void createTables(std::optional<std::int32_t> version);
    bool prepareRollups(std::optional<std::int32_t> version);
    void queueQuickCheck();

    void pruneOldDataNow(int retentionDays, int capacityRetentionDays, WallTime now);
    bool runPruneDeletion(const std::string& sql, const std::vector<double>& values);

    PelmoxDatabasePrivate& d_;
    EnergyRollup& rollup_;
    EnergyStore& energy_;
    HistoryMigrator migrator_;
    HistoryIntegrityCheck integrityCheck_;
};

}  // namespace pelmox
