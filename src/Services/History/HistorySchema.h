#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelmox {

// The schema version that this build writes and expects in the file's user_version.
inline constexpr std::int32_t kHistorySchemaVersion = 8;

// Stored instants lie in [0, kHistoryTimeLimit): 2100-01-01 00:00:00 UTC in seconds since 1970.
inline constexpr std::int64_t kHistoryTimeLimit = 4102444800;
// The same bound as SQL text, for the CHECKs and migration predicates.
#define PELMOX_HISTORY_TIME_LIMIT "4102444800"

namespace detail {
consteval std::int64_t decimalValue(const char* digits) {
    std::int64_t value = 0;
    for (; *digits != '\0'; ++digits) value = value * 10 + (*digits - '0');
    return value;
}
}  // namespace detail
static_assert(detail::decimalValue(PELMOX_HISTORY_TIME_LIMIT) == kHistoryTimeLimit);

// The tables of the history file. SQL texts take table names only from here, never from input.
enum class HistoryTable {
    powerSamples,
    capacityLog,
    sessions,
    processEnergy,
    aiAgentEnergy,
    lifetimeEnergyState,
    batteryEpoch,
    dailyBatteryMetrics,
    collectionIntervals,
};

const char* historyTableName(HistoryTable table);

// A column that a migration adds to an existing table. Built only at compile time, so the
// names and definition that end up in "ALTER TABLE" text are constants of the program.
class ColumnAddition {
public:
    consteval ColumnAddition(HistoryTable table, const char* column, const char* definition)
        : table_(table), column_(column), definition_(definition) {}

    HistoryTable table() const { return table_; }
    const char* column() const { return column_; }
    const char* definition() const { return definition_; }

private:
    HistoryTable table_;
    const char* column_;
    const char* definition_;
};

// The texts of the current schema. Every creation is IF NOT EXISTS, so running them on an
// existing file only adds what is missing.
struct HistorySchema {
    static const char* const createPowerSamples;
    static const char* const createPowerSamplesTimestampIndex;
    static const char* const createCapacityLog;
    static const char* const createCapacityLogTimestampIndex;
    static const char* const createSessions;
    static const char* const createSessionsStartIndex;
    static const char* const createBatteryEpoch;
    static const char* const createBatteryEpochFirstSeenIndex;
    static const char* const createDailyBatteryMetrics;
    static const char* const createDailyBatteryMetricsStartIndex;
    static const char* const createCollectionIntervals;
    static const char* const createCollectionIntervalsStartIndex;
    static const char* const createCollectionIntervalsEndIndex;

    // The set-up, in order: every table, its indexes and the lifetime-energy row.
    static std::span<const char* const> setUpStatements();
};

// The statements that the store prepares once and reuses for the life of the process.
enum class CachedStatement {
    insertPowerSample,
    insertCapacityLog,
    insertSession,
    insertProcessEnergy,
    insertAIAgentEnergy,
    upsertDailyCapacity,
    upsertDailyTemperature,
    lowerDailyStart,
    // "BEGIN" and "COMMIT", for the transaction of every sample.
    beginTransaction,
    commitTransaction,
    // The popover's recent sessions, read every few readings.
    recentSessions,
};
inline constexpr std::array<CachedStatement, 11> kCachedStatements = {
    CachedStatement::insertPowerSample,      CachedStatement::insertCapacityLog,
    CachedStatement::insertSession,          CachedStatement::insertProcessEnergy,
    CachedStatement::insertAIAgentEnergy,    CachedStatement::upsertDailyCapacity,
    CachedStatement::upsertDailyTemperature, CachedStatement::lowerDailyStart,
    CachedStatement::beginTransaction,       CachedStatement::commitTransaction,
    CachedStatement::recentSessions,
};

const char* cachedStatementText(CachedStatement statement);
// The log context of a failed preparation, e.g. "prepare insertSession".
const char* cachedStatementPrepareContext(CachedStatement statement);

}  // namespace pelmox
