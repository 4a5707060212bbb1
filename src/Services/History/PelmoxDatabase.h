#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"

namespace pelmox {

struct Paths;
class BatteryEpochStore;
class CoverageStore;
class DailyMetricsStore;
class EnergyRollup;
class EnergyStore;
class HistoryMaintenance;
class LifetimeEnergyStore;
class PelmoxDatabasePrivate;
class SampleStore;
class SessionStore;

// Posted once per process, with no payload, when the history file is found damaged or cannot
// be opened. Posted on the detecting thread; the observer hops to the main queue itself.
inline constexpr char pelmoxDatabaseCorruption[] = "com.pelmox.app.database.corruption";
// Posted by the power monitor after the store reports that a new battery epoch began.
inline constexpr char pelmoxBatteryReplaced[] = "com.pelmox.app.battery.replaced";

// The application's one history: one SQLite file, "Pelmox/pelmox.db" under the user data
// directory, made of stores, each for one job (samples, sessions, daily metrics, energy rows,
// battery epochs, coverage, the lifetime energy, maintenance), that share one connection and
// the serial queue "com.pelmox.database" on which every statement runs after construction.
// Include the header of the store you use.
//
// Writes return at once; their work runs later on the database queue, in call order, and a
// failed statement is logged and dropped. Work queued before the database is destroyed still
// runs, against the open connection, before the destructor closes it. Reads run synchronously
// on the database queue and block the caller: never call them from work on that queue (the
// energy reads excepted, which run inline there). They never throw; when nothing can be read
// (no connection, a failed statement) they return the empty value named with each, and rows
// read before a failed step are kept.
//
// Construction runs on the calling thread and never fails: it opens the file, applies the
// connection settings, makes the directory 0700 and the files 0600, creates missing tables,
// migrates the schema to kHistorySchemaVersion and prepares the cached statements. A database
// whose file cannot be opened runs without a connection and does nothing. Construction does not
// wait for a lock that another process holds on the file: the set-up then runs again before each
// later statement until the lock is gone, and writes and reads meanwhile do nothing. A cached
// statement whose preparation failed is prepared again when next needed. A database whose writes
// keep failing says so once (error level), and again when they succeed.
//
// Destruction finalizes the statements and closes the connection on the queue and waits for it;
// work queued before it runs first. Destroy the database only once no other thread calls it.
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

    // The stores; each lives as long as the database. Thread-safe.
    SampleStore& samples() { return *samples_; }
    SessionStore& sessions() { return *sessions_; }
    DailyMetricsStore& dailyMetrics() { return *dailyMetrics_; }
    EnergyStore& energy() { return *energy_; }
    BatteryEpochStore& epochs() { return *epochs_; }
    CoverageStore& coverage() { return *coverage_; }
    LifetimeEnergyStore& lifetimeEnergy() { return *lifetimeEnergy_; }
    HistoryMaintenance& maintenance() { return *maintenance_; }

    bool hasConnection() const;
    // Waits until the file's integrity check, which runs beside the queue, has finished.
    void waitForQuickCheck();

    // True once the corruption notification was posted, including during construction, before
    // anyone could observe it. Never cleared. Thread-safe.
    bool corruptionSignaled() const;
    // The data folder could not be made or written: no file was opened and nothing is recorded.
    // Reported as such (never as corruption), for the application to tell the person.
    bool folderUnwritable() const;
    // The data folder is a symbolic link: refused (nothing written there, its target's mode
    // untouched), so folderUnwritable() holds too.
    bool folderIsLink() const;

    struct DatabaseInfo {
        std::int64_t bytes = 0;  // the main database file only
        std::int32_t sampleCount = 0;
    };
    // Blocks like the reads.
    DatabaseInfo databaseInfo();

    // Runs `work` on the database queue, after the work queued before it, and returns its
    // result; runs inline when already on it. For callers that order their own work after the
    // writes they queued.
    template <typename Work>
    auto sync(Work&& work) {
        return queue().sync(std::forward<Work>(work));
    }
    // Queues `work` on the database queue and returns at once; it runs after the work queued
    // before it.
    void async(std::function<void()> work);

private:
    friend class PelmoxDatabasePrivate;

    SerialQueue& queue();

    std::unique_ptr<EnergyRollup> rollup_;
    std::unique_ptr<DailyMetricsStore> dailyMetrics_;
    std::unique_ptr<SampleStore> samples_;
    std::unique_ptr<SessionStore> sessions_;
    std::unique_ptr<EnergyStore> energy_;
    std::unique_ptr<BatteryEpochStore> epochs_;
    std::unique_ptr<CoverageStore> coverage_;
    std::unique_ptr<LifetimeEnergyStore> lifetimeEnergy_;
    std::unique_ptr<HistoryMaintenance> maintenance_;
    // Declared last, so destroyed first: the queue's worker is joined before any store that
    // queued work goes away.
    std::unique_ptr<PelmoxDatabasePrivate> d_;
};

}  // namespace pelmox
