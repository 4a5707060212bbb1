#pragma once

// Pieces of SQL text shared by the schema and the migrations, spelt as macros so that each
// statement is still one string literal, fixed at compile time. Private to the history sources.

#include "Services/History/HistorySchema.h"

#define PELMOX_SQL_TIME_CHECK(column) \
    "CHECK (" column " >= 0 AND " column " < " PELMOX_HISTORY_TIME_LIMIT ")"

#define PELMOX_SQL_OPTIONAL_TIME_CHECK(column)                                   \
    "CHECK (" column " IS NULL OR (" column " >= 0 AND " column " < "            \
    PELMOX_HISTORY_TIME_LIMIT "))"

#define PELMOX_SQL_PERCENT_CHECK(column) \
    "CHECK (" column " IS NULL OR (" column " BETWEEN 0 AND 100))"

#define PELMOX_SQL_SESSION_ORDER_CHECK \
    "CHECK (end_time IS NULL OR start_time IS NULL OR end_time >= start_time)"

// The columns of power_samples up to external_connected: the part of the table that the
// version 2 rebuild keeps; later versions add the rest.
#define PELMOX_SQL_SAMPLE_CORE_COLUMNS                                       \
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "                                 \
    "timestamp REAL NOT NULL " PELMOX_SQL_TIME_CHECK("timestamp") ", "       \
    "wattage REAL, "                                                         \
    "battery_pct REAL " PELMOX_SQL_PERCENT_CHECK("battery_pct") ", "         \
    "ecpu_w REAL, pcpu_w REAL, gpu_w REAL, ane_w REAL, dram_w REAL, "        \
    "system_load_w REAL, power_in_w REAL, wall_power_w REAL, "               \
    "thermal_state INTEGER, is_charging INTEGER, external_connected INTEGER"

#define PELMOX_SQL_CAPACITY_LOG_COLUMNS                                                       \
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "                                                  \
    "timestamp REAL NOT NULL " PELMOX_SQL_TIME_CHECK("timestamp") ", "                        \
    "nominal_capacity_mah INTEGER "                                                           \
    "CHECK (nominal_capacity_mah IS NULL OR nominal_capacity_mah >= 0), "                     \
    "design_capacity_mah INTEGER CHECK (design_capacity_mah IS NULL OR design_capacity_mah > 0), " \
    "cycle_count INTEGER CHECK (cycle_count IS NULL OR cycle_count >= 0), "                   \
    "health_pct REAL, max_temperature_c REAL"

// The columns of sessions up to total_wh, as version 2 rebuilt them.
#define PELMOX_SQL_SESSION_CORE_COLUMNS                                          \
    "id TEXT PRIMARY KEY, "                                                      \
    "start_time REAL " PELMOX_SQL_OPTIONAL_TIME_CHECK("start_time") ", "         \
    "end_time REAL " PELMOX_SQL_OPTIONAL_TIME_CHECK("end_time") ", "             \
    "start_pct REAL " PELMOX_SQL_PERCENT_CHECK("start_pct") ", "                 \
    "end_pct REAL " PELMOX_SQL_PERCENT_CHECK("end_pct") ", "                     \
    "is_charging INTEGER, avg_wattage REAL, total_wh REAL"
