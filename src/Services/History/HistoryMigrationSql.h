#pragma once

#include <span>

#include "Services/History/HistorySchema.h"

namespace pelmox {

// The SQL texts of the schema migrations, each a constant of the program. The store runs them
// inside its migration transaction (PelmoxDatabase::runMigrations).
struct HistoryMigrationSql {
    // Version 2: rebuild power_samples, capacity_log and sessions with their CHECKs, dropping
    // rows that violate them. Fifteen statements, in order.
    static std::span<const char* const> v2RebuildWithChecks();

    // Version 3.
    static const ColumnAddition v3TemperatureColumn;

    // Version 4: the lifetime-energy accumulator starts again from zero.
    static const char* const v4ResetLifetimeEnergy;

    // Version 6: a component reading repeated unchanged three or more times in a row survives
    // only at its first occurrence.
    static const char* const v6HealStaleComponentPower;

    // Version 7: the quality and duration columns, in order.
    static std::span<const ColumnAddition> v7AddedColumns();
    // Version 7: re-grade and re-derive stored history. Twelve statements, in order.
    static std::span<const char* const> v7HistoricalDataFixes();

    // Version 8: stalled CPU and DRAM counters; implausible design capacities (two statements
    // in one text).
    static const char* const v8StalledCounters;
    static const char* const v8ImplausibleCapacities;
};

}  // namespace pelmox
