#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

class ColumnAddition;
class PelmoxDatabasePrivate;
class SqliteTransaction;
enum class HistoryTable;

// Schema versioning of the history file: every step from the stored version to the current one
// runs in one transaction, committed together with the new user_version, or not at all. Runs
// during the database's set-up, on the thread that runs it. Honours the database's migration
// fault, a test hook.
class HistoryMigrator {
public:
    explicit HistoryMigrator(PelmoxDatabasePrivate& database) : d_(database) {}

    // The stored user_version; none (reported) when it cannot be read.
    std::optional<std::int32_t> currentVersion();

    // Migrates a file at `version` (as read by currentVersion()) to kHistorySchemaVersion.
    // Nothing is done for an unreadable, current, newer or damaged version, nor for a file whose
    // tables are ahead of its version. True when a migration was committed.
    bool run(std::optional<std::int32_t> version);

private:
    using Fault = PelmoxDatabase::MigrationFault;

    // Whether a table holding rows already has a column that `version` never had: its header
    // disagrees with its tables, and migrating would rebuild or re-grade current data.
    bool tablesAheadOfVersion(std::int32_t version);
    bool runStep(int step);
    bool addColumnIfMissing(const ColumnAddition& addition);
    bool applyV2SchemaCHECKs();
    bool applyV7HistoricalQualitySchema();
    bool tableHoldsRows(HistoryTable table);
    bool runChecked(const char* sql, std::string_view context);
    // Sets the version and commits; the reason when that failed.
    std::optional<std::string> commit(SqliteTransaction& transaction);
    void abandon(SqliteTransaction& transaction, std::int32_t storedVersion, const std::string& stage,
                 const std::string& reason);
    bool injectedFault(Fault::Stage stage, int step = 0);

    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
