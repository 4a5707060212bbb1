#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Models/History/BatteryEpoch.h"
#include "Models/History/CapacityLogEntry.h"
#include "Models/History/CollectionIntervalRecord.h"
#include "Models/History/DailyBatteryMetric.h"
#include "Models/History/HistoricalCoverageSummary.h"
#include "Models/History/PowerSample.h"
#include "Models/History/SessionRecord.h"
#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/EnergyHistoryCache.h"
#include "Services/History/EnergyTable.h"
#include "Services/History/HistoryIntegrityCheck.h"
#include "Services/History/HistorySchema.h"
#include "Services/History/HistoryWriteResult.h"
#include "Services/History/SqliteHandle.h"
#include "Services/History/SqliteTransaction.h"
#include "Services/Insights/HistoricalPowerDownsampler.h"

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
// whose file cannot be opened runs without a connection and does nothing. Construction does not
// wait for a lock that another process holds on the file: the set-up then runs again before each
// later statement until the lock is gone, and writes and reads meanwhile do nothing. A cached
// statement whose preparation failed is prepared again when next needed. A store whose writes
// keep failing says so once (error level), and again when they succeed.
//
// Destruction finalizes the statements and closes the connection on the queue and waits for it;
// work queued before it runs first. Destroy the store only once no other thread calls it.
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
        // How long a statement waits for a lock that another connection holds; 3000 ms unset.
        std::optional<int> busyTimeoutMilliseconds;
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
    // Waits until the file's integrity check, which runs beside the queue, has finished.
    void waitForQuickCheck();

    // True once the corruption notification was posted, including during construction, before
    // anyone could observe it. Never cleared. Thread-safe.
    bool corruptionSignaled() const { return corruptionSignaled_.load(); }
    // The data folder could not be made or written: no file was opened and nothing is recorded.
    // Reported as such (never as corruption), for the application to tell the person.
    bool folderUnwritable() const { return folderUnwritable_.load(); }
    // The data folder is a symbolic link: refused (nothing written there, its target's mode
    // untouched), so folderUnwritable() holds too.
    bool folderIsLink() const { return folderIsLink_.load(); }

    // Runs `work` on the database queue and returns its result; runs inline when already on it.
    template <typename Work>
    auto sync(Work&& work) {
        return queue_.sync(std::forward<Work>(work));
    }

    // Queues `work` on the database queue and returns at once; it runs after the work queued
    // before it.
    void async(std::function<void()> work) { queue_.async(std::move(work)); }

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
    // point a duration-weighted mean. Empty buckets give no point. `topN` is clamped to
    // 1...10000. Blocks until the queue ran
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
    // False when the batch was not stored (reported).
    bool insertEnergyBatch(EnergyHistoryKind kind, const std::vector<TrackedEnergyRecord>& records);
    bool bindAndStepEnergyRecord(const EnergyTable& table, sqlite3_stmt* statement,
                                 const TrackedEnergyRecord& record);
    // The common bodies of the public pairs; run on the queue.
    EnergySeries queryEnergySeries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                   int maxPoints, int topN);
    std::vector<std::string> queryTopIdentifiers(const EnergyTable& table, WallTime from,
                                                 WallTime to, int topN);
    // The series of the given identifiers (in any order); empty without identifiers.
    EnergySeries queryEnergySeriesOf(EnergyHistoryKind kind, WallTime from, WallTime to,
                                     int maxPoints, const std::vector<std::string>& identifiers);
    // A summary from the current row of a summaries statement.
    static TrackedEnergySummary readEnergySummary(sqlite3_stmt* statement);

    // Hourly rollups of the energy rows (PelmoxDatabaseEnergyRollup.cpp), on the queue.
    // At construction, after the migrations: creates and fills a kind's rollup when it has
    // none (a long scan, once per file), else drops the hours that retention emptied; a kind's
    // rollup is used once that has succeeded.
    // True when a rollup was created.
    bool prepareEnergyRollups(std::optional<std::int32_t> version);
    bool rollupTableExists(const EnergyTable& table);
    bool createEnergyRollup(const EnergyTable& table);
    bool trimEnergyRollup(const EnergyTable& table);
    // Whether [from, to] holds a whole hour and the kind's rollup is ready.
    bool rollupCovers(EnergyHistoryKind kind, WallTime from, WallTime to) const;
    std::vector<TrackedEnergySummary> queryRolledUpSummaries(EnergyHistoryKind kind, WallTime from,
                                                             WallTime to, int limit);
    // Buckets of `width` seconds from `from`, each as the series query would make it.
    EnergySeries queryRolledUpSeries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                     double width, const std::vector<std::string>& identifiers);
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
    bool runPruneDeletion(const std::string& sql, const std::vector<double>& values);
    // Commits `transaction` (rolled back when that fails, so that it never stays open to swallow
    // the writes after it); a failure is reported under "<operation> COMMIT".
    bool commit(SqliteTransaction& transaction, std::string_view operation);
    // Rolls back `transaction` when SQLite has not already ended it; a failure is reported
    // under "<operation> ROLLBACK".
    void rollBack(SqliteTransaction& transaction, std::string_view operation);

    EnergyHistoryCache energyHistoryCache_;
    std::array<std::uint64_t, kEnergyHistoryKindCount> energyRevision_{};
    std::array<bool, kEnergyHistoryKindCount> rollupReady_{};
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

    // Steps `statement` through its rows, calling `onRow` for each (an `onRow` that returns
    // bool stops early with false). A final result other than done, such as a damaged page
    // met halfway, is reported under "<context> step" and gives false; the rows seen before
    // it were handed over.
    template <typename OnRow>
    bool forEachRow(sqlite3_stmt* statement, std::string_view context, OnRow&& onRow) {
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if constexpr (std::is_same_v<std::invoke_result_t<OnRow&>, bool>) {
                if (!onRow()) return true;
            } else {
                onRow();
            }
        }
        if (rc == SQLITE_DONE) return true;
        logSqliteError(rc, std::string(context) + " step");
        return false;
    }

    // Steps once: true when a row came. Done gives false; any other result is reported under
    // "<context> step" and gives false too.
    bool stepRow(sqlite3_stmt* statement, std::string_view context);

    // --- History exports: the export reader runs its windows on the queue with the connection.
    friend class HistoryExportReader;

    // Recording, queries, battery epochs, collection intervals and coverage.
    //
    // Writes return at once; their work runs later on the database queue, in call order, and
    // a failed statement is logged and dropped. Work queued before the store is destroyed
    // still runs, against the open connection, before the destructor closes it.
    //
    // Reads run synchronously on the database queue and block the caller: never call them from
    // work on that queue. They never throw; when nothing can be read (no connection, a failed
    // statement) they return the empty value named with each, and rows read before a failed
    // step are kept.

    // Stores the sample after the plausibility check and folds its temperature into its day,
    // both in one transaction: a failure of either stores neither.
    void insertPowerSample(const PowerSample& sample);
    // Stores the capacity row and folds it into its day's running means.
    void insertCapacityLog(const CapacityLogEntry& entry);
    // Stores the session; a session whose id is already stored is refused and logged.
    void insertSession(const SessionRecord& record);
    // The same, then tells `done` on the database queue what became of it.
    using WriteResult = HistoryWriteResult;
    void insertSession(const SessionRecord& record, std::function<void(WriteResult)> done);
    // Nothing is recorded when `to` is earlier than `from`.
    void insertCollectionInterval(WallTime from, WallTime to, CollectionIntervalStatus status,
                                  std::optional<std::string> reason = std::nullopt);

    // The samples with from <= timestamp <= to (a reversed range gives none), oldest first,
    // gap-marked and thinned to max(maxPoints, 2). A range of more rows than that is thinned
    // while its rows are stepped, holding only what the budget keeps; a budget too large for
    // that is thinned on the calling thread.
    std::vector<PowerSample> queryPowerSamples(WallTime from, WallTime to, std::int64_t maxPoints);
    std::optional<WallTime> oldestPowerSampleDate();
    struct PowerSampleDateRange {
        WallTime first;
        WallTime last;
    };
    std::optional<PowerSampleDateRange> powerSampleDateRange();
    // Newest start first; rows whose id is not a UUID are skipped but count against `limit`,
    // which is clamped to 1...10000.
    std::vector<SessionRecord> queryRecentSessions(std::int32_t limit);
    // Days with a health figure and a positive design capacity, oldest first.
    std::vector<DailyBatteryMetric> queryDailyBatteryMetrics();
    // One entry per daily metric: the capacity trend, at most one point per local day.
    std::vector<CapacityLogEntry> queryCapacityLog();
    // Lifetime consumed energy, Wh: folds in the samples newer than the stored state and stores
    // the new state. 0 when the state cannot be read (then nothing is written).
    double totalComponentEnergy_Wh();
    struct DatabaseInfo {
        std::int64_t bytes = 0;  // the main database file only
        std::int32_t sampleCount = 0;
    };
    DatabaseInfo databaseInfo();

    // The epoch latest by first-seen time, then row id; none when there is none or on failure.
    std::optional<BatteryEpoch> currentBatteryEpoch();
    // Opens an "auto" epoch, and returns it, only when the current epoch has a serial other than
    // `serial`. With no epoch stored, stores an "initial" one and returns none. Writes nothing
    // when the current epoch cannot be read.
    std::optional<BatteryEpoch> reconcileBatteryEpoch(const std::string& serial,
                                                      std::int64_t cycleCount,
                                                      std::int64_t designCapacity,
                                                      std::int64_t nominalCapacity, WallTime at);
    // Opens a "manual" epoch whatever the current one is; none when the insert failed.
    std::optional<BatteryEpoch> forceNewBatteryEpoch(const std::optional<std::string>& serial,
                                                     std::int64_t cycleCount,
                                                     std::optional<std::int64_t> designCapacity,
                                                     std::optional<std::int64_t> nominalCapacity,
                                                     WallTime at);

    // Intervals touching [from, to], unclipped, by start time.
    std::vector<CollectionIntervalRecord> queryCollectionIntervals(WallTime from, WallTime to);
    // Collected, sleeping and missing seconds of the range (either order) and the rejected and
    // estimated sample counts; two separate trips to the queue. All zeros for an empty range.
    HistoricalCoverageSummary historicalCoverage(WallTime from, WallTime to);

private:
    // Runs `work` on the queue when there is a connection; otherwise, or when the queue takes
    // no more work, gives `fallback`.
    template <typename Result, typename Work>
    Result readOnQueue(Result fallback, Work&& work) {
        try {
            return queue_.sync([&]() -> Result {
                if (!ready()) return fallback;
                return work();
            });
        } catch (...) {
            return fallback;
        }
    }
    // Queues `work`, which returns whether it stored its record, to run on the queue when there
    // is a connection and a set-up schema by then; counts what became of it.
    template <typename Work>
    void writeOnQueue(Work work, std::function<void(WriteResult)> done = {}) {
        queue_.async([this, work = std::move(work), done = std::move(done)] {
            const WriteResult result = runWrite(work);
            if (done) done(result);
        });
    }
    template <typename Work>
    WriteResult runWrite(Work& work) {
        lastFailureCode_ = SQLITE_OK;
        if (!db_) return WriteResult::failed;  // reported once already, as a damaged store
        if (!ensureSetUp()) return noteWrite(false);
        return noteWrite(work());
    }
    // Whether the queue's work may use the connection: there is one, and its set-up is done
    // (run again here while it waits for a lock).
    bool ready() { return db_ && ensureSetUp(); }
    // Keeps the count of writes that failed in a row, reports an unwritable store once, and its
    // recovery; a write refused for its own record's sake counts as neither.
    WriteResult noteWrite(bool stored);
    int lastErrorCode() const { return sqlite3_errcode(db_.get()); }

    // Recording (PelmoxDatabaseRecording.cpp), on the queue.
    static PowerSample qualityChecked(PowerSample sample);
    // False when its statement failed (reported); true also when the sample has nothing to fold.
    bool upsertDailyTemperature(const PowerSample& sample);
    void upsertDailyCapacity(const CapacityLogEntry& entry);
    struct DayIdentity {
        std::string key;  // "yyyy-mm-dd" of the local day
        double start = 0;  // its start, seconds since 1970
    };
    static DayIdentity dayIdentity(WallTime date);
    // The day's start moved to `day.start` when that is earlier; false when the step failed.
    bool lowerDailyStart(const DayIdentity& day);

    // Queries (PelmoxDatabaseQueries.cpp), on the queue.
    struct SampleRead {
        std::vector<PowerSample> samples;
        bool thinned = false;  // already thinned to the budget and gap-marked
    };
    SampleRead readPowerSamples(double from, double to, std::int64_t limit);
    // None when the pass could not read every counted row (a failed step is reported).
    std::optional<std::vector<PowerSample>> readThinnedPowerSamples(
        double from, double to, HistoricalPowerDownsampler::OnePassSelection& pass);
    std::vector<PowerSample> readAllPowerSamples(double from, double to, std::size_t count);
    // How many rows the sample query reads; 0 when that cannot be told.
    std::size_t countPowerSamples(double from, double to);

    // Epochs (PelmoxDatabaseEpochs.cpp), on the queue.
    struct EpochRead {
        bool failed = false;  // the read failed: "no epoch" is not known
        std::optional<BatteryEpoch> epoch;
    };
    EpochRead latestBatteryEpoch();
    static BatteryEpoch decodeBatteryEpoch(sqlite3_stmt* statement);
    std::optional<BatteryEpoch> insertBatteryEpoch(WallTime firstSeen,
                                                   const std::optional<std::string>& serial,
                                                   std::optional<std::int64_t> cycleCount,
                                                   std::optional<std::int64_t> design,
                                                   std::optional<std::int64_t> nominal,
                                                   BatteryEpochSource source);

    // Coverage (PelmoxDatabaseCoverage.cpp), on the queue.
    struct SampleCoverage {
        double collectedSeconds = 0;
        std::int64_t rejectedCount = 0;
        std::int64_t estimatedCount = 0;
    };
    SampleCoverage sampleCoverage(double lo, double hi);
    std::vector<CollectionIntervalRecord> readCollectionIntervals(double from, double to);

private:
    // Construction steps, in order.
    void openDatabase(const Paths& paths);
    void applyConnectionSettings();
    void tightenFilePermissions();
    void createTables(std::optional<std::int32_t> version);
    // True when a migration was committed.
    bool runMigrations(std::optional<std::int32_t> version);
    void prepareCachedStatements();
    void queueQuickCheck();
    // The construction steps from the connection settings to the energy rollups, without
    // waiting for locks; false when one of them met a lock held elsewhere.
    bool setUp();
    // Runs the set-up again while it waits for a lock; whether it is done.
    bool ensureSetUp();
    // Remembers a busy or locked result met during the set-up.
    void noteLock(int rc);

    // The prepared statement, prepared now when it is not yet (a failure is reported); null
    // when that fails.
    sqlite3_stmt* cachedStatement(CachedStatement which);

    // False (with one log line naming `step`) when there is no connection.
    bool requireConnection(std::string_view step) const;
    void signalCorruption();
    void reportUnwritableFolder(const std::string& reason);

    // Migrations (PelmoxDatabaseMigrations.cpp).
    // The stored user_version; none (reported) when it cannot be read.
    std::optional<std::int32_t> currentDBSchemaVersion();
    // Whether a table holding rows already has a column that `version` never had: its header
    // disagrees with its tables, and migrating would rebuild or re-grade current data.
    bool tablesAheadOfVersion(std::int32_t version);
    bool runMigrationStep(int step);
    bool addColumnIfMissing(const ColumnAddition& addition);
    bool applyV2SchemaCHECKs();
    bool applyV7HistoricalQualitySchema();
    bool tableHoldsRows(HistoryTable table);
    bool runChecked(const char* sql, std::string_view context);
    // Sets the version and commits; the reason when that failed.
    std::optional<std::string> commitMigration(SqliteTransaction& transaction);
    void abandonMigration(SqliteTransaction& transaction, std::int32_t storedVersion,
                          const std::string& stage, const std::string& reason);
    bool injectedFault(MigrationFault::Stage stage, int step = 0);

    Logger log_{"com.pelmox.app", "db"};
    NotificationCenter& notifications_;
    Options options_;
    std::filesystem::path directory_;  // empty without a data directory
    std::filesystem::path file_;
    SqliteConnection db_;
    std::array<SqliteStatement, kCachedStatements.size()> statements_;
    std::atomic<bool> corruptionSignaled_{false};
    // On the queue after construction.
    bool setUpPending_ = false;  // the set-up met a lock and runs again before the next work
    bool lockMet_ = false;       // during the present set-up
    int lastFailureCode_ = SQLITE_OK;  // of the last reported failure
    int failedWritesInARow_ = 0;
    bool unwritableReported_ = false;
    std::atomic<bool> folderUnwritable_{false};
    std::atomic<bool> folderIsLink_{false};
    HistoryIntegrityCheck integrityCheck_{[this] { signalCorruption(); }};
    // Declared last, so destroyed first: its worker is joined before any member that queued
    // work uses goes away, and work still pending then is dropped unrun.
    SerialQueue queue_{"com.pelmox.database"};
};

}  // namespace pelmox
