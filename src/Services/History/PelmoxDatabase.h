#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Models/TrackedEnergyRecord.h"
#include "Platform/Clock.h"
#include "Platform/Logger.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"
#include "Services/History/EnergyHistoryCache.h"
#include "Services/History/EnergyTable.h"
#include "Services/History/HistorySchema.h"
#include "Services/History/SqliteHandle.h"

namespace pelmox {

// Posted once per process, with no payload, when the history file is found damaged or cannot
// be opened. Posted on the detecting thread; the observer hops to the main queue itself.
inline constexpr char pelmoxDatabaseCorruption[] = "com.pelmox.app.database.corruption";
// Posted by the power monitor after the store reports that a new battery epoch began.
inline constexpr char pelmoxBatteryReplaced[] = "com.pelmox.app.battery.replaced";

// The application's one history store: one SQLite connection to "Pelmox/pelmox.db" under the
// user data directory, the serial queue "com.pelmox.database" on which every statement runs
// after construction, the cache of prepared write statements, and the error policy.
//
// Construction runs on the calling thread and never fails: it opens the file, applies the
// connection settings, makes the directory 0700 and the files 0600, creates missing tables,
// migrates the schema to kHistorySchemaVersion and prepares the cached statements. A store
// whose file cannot be opened runs without a connection and does nothing.
//
// Destruction finalizes the statements and closes the connection on the queue and waits for it.
class PelmoxDatabase {
public:
    // Test hook: makes one stage of the schema migration fail with a real SQLite error, after
    // the stage's own statements ran, so that the rollback has something to undo.
    struct MigrationFault {
        enum class Stage { step, userVersion, commit };
        Stage stage = Stage::step;
        int step = 0;  // 1 to kHistorySchemaVersion, for Stage::step
    };
    struct Options {
        std::optional<MigrationFault> migrationFault;
    };

    // An empty `paths.dataHome` stands for a home without a data directory.
    explicit PelmoxDatabase(const Paths& paths,
                            NotificationCenter& notifications = NotificationCenter::shared(),
                            Options options = {});
    ~PelmoxDatabase();
    PelmoxDatabase(const PelmoxDatabase&) = delete;
    PelmoxDatabase& operator=(const PelmoxDatabase&) = delete;

    // The instance the application made at launch, for code that is not handed it; null until
    // set and after it is gone. Thread-safe.
    static std::shared_ptr<PelmoxDatabase> shared();
    static void setShared(const std::shared_ptr<PelmoxDatabase>& store);

    bool hasConnection() const { return db_ != nullptr; }

    // True once the corruption notification was posted, including during construction, before
    // anyone could observe it. Never cleared. Thread-safe.
    bool corruptionSignaled() const { return corruptionSignaled_.load(); }

    // Runs `work` on the database queue and returns its result; runs inline when already on it.
    template <typename Work>
    auto sync(Work&& work) {
        return queue_.sync(std::forward<Work>(work));
    }

    // True only for work running on the database queue: code reachable from both sides runs
    // inline there instead of dispatching synchronously onto its own queue.
    bool energyQueueKey() const { return queue_.isCurrent(); }

    // Energy rows, the energy-history cache, retention and maintenance.
    // (PelmoxDatabaseEnergy.cpp, PelmoxDatabaseEnergyHistory.cpp, PelmoxDatabaseRetention.cpp)

    // Queues one flushed batch of process or AI-agent energy rows and return at once. The batch
    // is one transaction: all its rows or none are stored, and only a committed batch (an
    // empty one included) advances the kind's revision.
    void insertProcessEnergy(std::vector<TrackedEnergyRecord> records);
    void insertAIAgentEnergy(std::vector<TrackedEnergyRecord> records);

    // The watt series of the `topN` identifiers with the most energy in [from, to], in buckets
    // of (to - from) / maxPoints seconds (at least 1 s; maxPoints below 1 counts as 1), each
    // point a duration-weighted mean. Empty buckets give no point. Blocks until the queue ran
    // it (inline on the queue); empty when nothing can be read.
    EnergySeries queryProcessEnergy(WallTime from, WallTime to, int maxPoints, int topN);
    EnergySeries queryAIAgentEnergy(WallTime from, WallTime to, int maxPoints, int topN);

    // One summary per identifier in [from, to], most energy first, at most `limit` (clamped to
    // 1...10000). Blocks like the series; empty when nothing can be read.
    std::vector<TrackedEnergySummary> queryProcessEnergySummaries(WallTime from, WallTime to,
                                                                  int limit);
    std::vector<TrackedEnergySummary> queryAIAgentEnergySummaries(WallTime from, WallTime to,
                                                                  int limit);

    // The energy series (top 6, 200 points) and summaries (500) of one kind for [from, to],
    // from the cache when the stored records behind an earlier answer for `window` provably
    // are those of [from, to], otherwise built afresh and cached. Blocks; call off the queue.
    // Never fails: a closed store, a reversed range or a failed read gives an empty snapshot.
    EnergyHistorySnapshot cachedEnergyHistory(EnergyHistoryKind kind, EnergyHistoryWindow window,
                                              WallTime from, WallTime to);

    // Queues one retention run and return at once: empties the energy-history cache, then in one
    // transaction deletes samples, sessions, energy rows and collection intervals older than
    // `retentionDays` (0 or less keeps them forever), daily metrics and capacity rows older than
    // `capacityRetentionDays` (only when retentionDays >= 1), and capacity rows without a design
    // capacity older than a day; then truncates the write-ahead log. Any failure rolls the
    // whole run back. "Now" is read from `clock` when the run starts.
    void pruneOldData(int retentionDays, int capacityRetentionDays,
                      std::shared_ptr<const Clock> clock = Clock::system());

    // Test hooks, on the database queue only: the kind's revision (0 before any batch), and how
    // many times cachedEnergyHistory built an answer instead of answering from the cache.
    std::uint64_t energyRevision(EnergyHistoryKind kind) const;
    std::uint64_t energyHistoryBuildCount() const { return energyHistoryBuilds_; }

private:
    void insertEnergyBatch(EnergyHistoryKind kind, const std::vector<TrackedEnergyRecord>& records);
    bool bindAndStepEnergyRecord(const EnergyTable& table, sqlite3_stmt* statement,
                                 const TrackedEnergyRecord& record);
    // The common bodies of the public pairs; run on the queue.
    EnergySeries queryEnergySeries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                   int maxPoints, int topN);
    std::vector<std::string> queryTopIdentifiers(const EnergyTable& table, WallTime from,
                                                 WallTime to, int topN);
    std::vector<TrackedEnergySummary> queryTrackedEnergySummaries(EnergyHistoryKind kind,
                                                                  WallTime from, WallTime to,
                                                                  int limit);
    // Runs `body` on the queue (inline when already there); its default value when the queue
    // is shutting down.
    template <typename Body>
    auto readEnergy(Body&& body) -> std::invoke_result_t<Body&> {
        if (energyQueueKey()) return body();
        try {
            return queue_.sync(std::forward<Body>(body));
        } catch (...) {
            return {};
        }
    }
    EnergyHistorySnapshot energyHistoryJob(EnergyHistoryKind kind, EnergyHistoryWindow window,
                                           WallTime from, WallTime to);
    EnergyHistoryEntry buildEnergyHistoryEntry(EnergyHistoryKind kind, WallTime from, WallTime to);
    std::int32_t readDataVersion();
    std::optional<WallTime> firstTimestamp(const std::string& sql, std::initializer_list<WallTime> args);
    void pruneOldDataNow(int retentionDays, int capacityRetentionDays, WallTime now);
    bool runPruneDeletion(const std::string& sql, std::initializer_list<double> values);
    // "COMMIT", and "ROLLBACK" when it fails, so that no transaction stays open to swallow the
    // writes after it. Reports the failure under "<operation> COMMIT".
    bool commitOrRollBack(std::string_view operation);
    // "ROLLBACK"; reported under "<operation> ROLLBACK" only when a transaction stays open.
    void rollBack(std::string_view operation);

    EnergyHistoryCache energyHistoryCache_;
    std::array<std::uint64_t, kEnergyHistoryKindCount> energyRevision_{};
    std::uint64_t energyHistoryBuilds_ = 0;

public:
    // --- Statement utilities. After construction, call only on the database queue. ---

    // Runs one or more statements (a constant text of the program). A failure is logged
    // ("SQL error: …") and not reported: callers for which failure matters run their own.
    void execute(const char* sql);

    // Whether `table` has a column named exactly `column` (case-sensitive). False when the
    // table does not exist or cannot be read.
    bool columnExists(HistoryTable table, std::string_view column);

    // The one reporter of failed statements. 5 and 6 are transient (notice level); anything
    // else is an error, and 11 and 26 also send the corruption signal. `context` names the
    // operation and step, e.g. "insertPowerSample step".
    void logSqliteError(int rc, std::string_view context);

private:
    // Construction steps, in order.
    void openDatabase(const Paths& paths);
    void applyConnectionSettings();
    void tightenFilePermissions();
    void createTables();
    void runMigrations();
    void prepareCachedStatements();

    // The prepared statement, or null when its preparation failed.
    sqlite3_stmt* cachedStatement(CachedStatement which) const {
        return statements_[static_cast<std::size_t>(which)].get();
    }

    // False (with one log line naming `step`) when there is no connection.
    bool requireConnection(std::string_view step) const;
    void signalCorruption();

    // Migrations (PelmoxDatabaseMigrations.cpp).
    std::int32_t currentDBSchemaVersion();
    bool runMigrationStep(int step);
    bool addColumnIfMissing(const ColumnAddition& addition);
    bool applyV2SchemaCHECKs();
    bool applyV7HistoricalQualitySchema();
    bool runChecked(const char* sql, std::string_view context);
    bool commitMigration();
    void abandonMigration(std::int32_t storedVersion, const std::string& stage);
    bool injectedFault(MigrationFault::Stage stage, int step = 0);

    Logger log_{"com.pelmox.app", "db"};
    NotificationCenter& notifications_;
    Options options_;
    std::filesystem::path directory_;  // empty without a data directory
    std::filesystem::path file_;
    SqliteConnection db_;
    std::array<SqliteStatement, kCachedStatements.size()> statements_;
    std::atomic<bool> corruptionSignaled_{false};
    SerialQueue queue_{"com.pelmox.database"};
};

}  // namespace pelmox
