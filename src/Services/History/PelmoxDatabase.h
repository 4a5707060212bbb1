#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Logger.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"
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

    // --- History exports: the export reader runs its windows on the queue with the connection.
    friend class HistoryExportReader;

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
