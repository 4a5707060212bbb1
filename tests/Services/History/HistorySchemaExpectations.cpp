#include "Services/History/HistorySchemaExpectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace pelmox::test {
namespace {

// Column order is significant, while indexes may be listed in any order because they are sorted
// before comparison. The checks have to be complete, since their number is compared with the
// number of CHECKs in the statement. Tables without AUTOINCREMENT must set the last field to
// false.
struct ExpectedTable {
    std::string name;
    std::vector<std::string> columns;  // "name|type|notnull|default|pk", as PRAGMA table_info
    std::vector<std::string> checks;
    std::vector<std::string> indexes;  // "name(column,column)"
    bool autoincrement = true;
};

// The default is written as SQLite reports it, so a text default keeps its own quotes and "NULL"
// stands for no default. For example, column("quality", "TEXT", true, "'legacy'") gives
// "quality|TEXT|1|'legacy'|0". primaryKey is the position within the key, counted from 1, with 0
// for columns outside it.
std::string column(const std::string& name, const std::string& type, bool notNull = false,
                   const std::string& defaultValue = "NULL", int primaryKey = 0) {
    return name + "|" + type + "|" + (notNull ? "1" : "0") + "|" + defaultValue + "|" +
           std::to_string(primaryKey);
}

// Shared by the two energy tables, which differ just in the name of the identifying column. A
// column added to one of them has to be added to the other, or this function no longer serves
// both.
std::vector<std::string> energyColumns(const std::string& identifier) {
    return {column("id", "INTEGER", false, "NULL", 1),
            column("timestamp", "REAL", true),
            column(identifier, "TEXT", true),
            column("avg_cpu", "REAL", true),
            column("avg_watts", "REAL", true),
            column("peak_watts", "REAL"),
            column("sample_count", "INTEGER", false, "1"),
            column("observed_duration_s", "REAL", true, "0"),
            column("missing_duration_s", "REAL", true, "0"),
            column("energy_wh", "REAL", true, "0"),
            column("coverage_ratio", "REAL"),
            column("quality", "TEXT", true, "'legacy'"),
            column("source", "TEXT", true, "'legacy_sample_average'")};
}

// The hourly sums of an energy table, kept beside it for long windows.
std::vector<std::string> rollupColumns(const std::string& identifier) {
    // Hour and identifier form a composite key, numbered 1 and 2, so there is one row per hour and
    // name.
    std::vector<std::string> columns = {column("hour", "REAL", true, "NULL", 1),
                                        column(identifier, "TEXT", true, "NULL", 2),
                                        column("row_count", "INTEGER", true)};
    for (const char* name : {"energy_wh", "observed_s", "missing_s"}) {
        columns.push_back(column(name, "REAL", true));
    }
    columns.push_back(column("peak_watts", "REAL"));
    // A separate loop from the one above because the nullable peak_watts sits between the two
    // groups, and table_info reports columns in table order.
    for (const char* name : {"covered_weight", "covered_observed_s"}) {
        columns.push_back(column(name, "REAL", true));
    }
    for (const char* name : {"rejected", "legacy", "estimated", "inferred", "measured"}) {
        columns.push_back(column(name, "INTEGER", true));
    }
    for (const char* name : {"time_sum", "weighted_time_sum", "watts_sum", "weighted_watts_sum"}) {
        columns.push_back(column(name, "REAL", true));
    }
    return columns;
}

// Lists every table the database may contain. The order of the tables does not matter, as their
// names are sorted before they are compared.
std::vector<ExpectedTable> expectedTables() {
    // Built ahead of the list because its many similar columns are appended in groups. The groups
    // follow the column order of the table and cannot be merged by type.
    std::vector<std::string> samples = {column("id", "INTEGER", false, "NULL", 1),
                                        column("timestamp", "REAL", true),
                                        column("wattage", "REAL"),
                                        column("battery_pct", "REAL")};
    for (const char* name : {"ecpu_w", "pcpu_w", "gpu_w", "ane_w", "dram_w", "system_load_w",
                             "power_in_w", "wall_power_w"}) {
        samples.push_back(column(name, "REAL"));
    }
    for (const char* name : {"thermal_state", "is_charging", "external_connected"}) {
        samples.push_back(column(name, "INTEGER"));
    }
    samples.push_back(column("temperature_c", "REAL"));
    samples.push_back(column("observed_duration_s", "REAL"));
    for (const char* name : {"component_quality", "system_power_quality", "wall_estimate_quality"}) {
        samples.push_back(column(name, "TEXT", true, "'unavailable'"));
    }
    samples.push_back(column("component_rejection_reason", "TEXT"));
    for (const char* name : {"system_total_w", "battery_rail_w", "dc_in_w", "thunderbolt_left_w",
                             "thunderbolt_right_w", "pd_brightness_w"}) {
        samples.push_back(column(name, "REAL"));
    }

    // The CHECK texts must match the stored statement character for character once whitespace is
    // collapsed, including the spacing around operators and after commas. Key columns such as the
    // sessions id expect a notnull of 0, because SQLite does not report a plain PRIMARY KEY as NOT
    // NULL; the hourly tables expect 1 for both of their key columns.
    return {
        {"power_samples",
         samples,
         {"CHECK (timestamp >= 0 AND timestamp < 4102444800)",
          "CHECK (battery_pct IS NULL OR (battery_pct BETWEEN 0 AND 100))"},
         {"idx_power_samples_ts(timestamp)"}},
        {"capacity_log",
         {column("id", "INTEGER", false, "NULL", 1), column("timestamp", "REAL", true),
          column("nominal_capacity_mah", "INTEGER"), column("design_capacity_mah", "INTEGER"),
          column("cycle_count", "INTEGER"), column("health_pct", "REAL"),
          column("max_temperature_c", "REAL")},
         {"CHECK (timestamp >= 0 AND timestamp < 4102444800)",
          "CHECK (nominal_capacity_mah IS NULL OR nominal_capacity_mah >= 0)",
          "CHECK (design_capacity_mah IS NULL OR design_capacity_mah > 0)",
          "CHECK (cycle_count IS NULL OR cycle_count >= 0)"},
         {"idx_capacity_log_ts(timestamp)"}},
        {"sessions",
         {column("id", "TEXT", false, "NULL", 1), column("start_time", "REAL"),
          column("end_time", "REAL"), column("start_pct", "REAL"), column("end_pct", "REAL"),
          column("is_charging", "INTEGER"), column("avg_wattage", "REAL"),
          column("total_wh", "REAL"), column("mode", "TEXT", true, "'legacy'"),
          column("collected_duration_s", "REAL", true, "0"),
          column("missing_duration_s", "REAL", true, "0"),
          column("quality", "TEXT", true, "'legacy'"), column("confidence", "REAL", true, "0")},
         {"CHECK (start_time IS NULL OR (start_time >= 0 AND start_time < 4102444800))",
          "CHECK (end_time IS NULL OR (end_time >= 0 AND end_time < 4102444800))",
          "CHECK (start_pct IS NULL OR (start_pct BETWEEN 0 AND 100))",
          "CHECK (end_pct IS NULL OR (end_pct BETWEEN 0 AND 100))",
          "CHECK (end_time IS NULL OR start_time IS NULL OR end_time >= start_time)"},
         {"idx_sessions_start_time(start_time)"},
         false},
        {"process_energy",
         energyColumns("process_name"),
         {},
         {"idx_process_energy_name_ts(process_name,timestamp)", "idx_process_energy_ts(timestamp)"}},
        {"ai_agent_energy",
         energyColumns("agent_id"),
         {},
         {"idx_ai_agent_energy_agent_ts(agent_id,timestamp)", "idx_ai_agent_energy_ts(timestamp)"}},
        {"lifetime_energy_state",
         {column("id", "INTEGER", false, "NULL", 1), column("last_ts", "REAL", true, "0"),
          column("last_total_w", "REAL", true, "0"), column("accumulated_wh", "REAL", true, "0")},
         {"CHECK (id = 1)"},
         {},
         false},
        {"battery_epoch",
         {column("id", "INTEGER", false, "NULL", 1), column("first_seen", "REAL", true),
          column("serial", "TEXT"), column("baseline_cycle_count", "INTEGER"),
          column("baseline_design_mah", "INTEGER"), column("baseline_nominal_mah", "INTEGER"),
          column("source", "TEXT", true, "'initial'")},
         {"CHECK (first_seen >= 0 AND first_seen < 4102444800)",
          "CHECK (baseline_cycle_count IS NULL OR baseline_cycle_count >= 0)",
          "CHECK (baseline_design_mah IS NULL OR baseline_design_mah > 0)",
          "CHECK (baseline_nominal_mah IS NULL OR baseline_nominal_mah >= 0)"},
         {"idx_battery_epoch_first_seen(first_seen)"}},
        {"daily_battery_metrics",
         {column("day_key", "TEXT", false, "NULL", 1), column("day_start", "REAL", true),
          column("nominal_capacity_mah", "REAL"), column("design_capacity_mah", "REAL"),
          column("cycle_count", "INTEGER"), column("health_pct", "REAL"),
          column("capacity_sample_count", "INTEGER", true, "0"),
          column("avg_temperature_c", "REAL"), column("max_temperature_c", "REAL"),
          column("temperature_observed_s", "REAL", true, "0"),
          column("temperature_sample_count", "INTEGER", true, "0"),
          column("quality", "TEXT", true, "'measured'")},
         {},
         {"idx_daily_battery_metrics_start(day_start)"},
         false},
        {"collection_intervals",
         {column("id", "INTEGER", false, "NULL", 1), column("start_time", "REAL", true),
          column("end_time", "REAL", true), column("status", "TEXT", true),
          column("reason", "TEXT")},
         {"CHECK (start_time >= 0 AND start_time < 4102444800)",
          "CHECK (end_time >= start_time AND end_time < 4102444800)",
          "CHECK (status IN ('collected','sleep','missing','rejected'))"},
         {"idx_collection_intervals_end(end_time)", "idx_collection_intervals_start(start_time)"}},
        {"process_energy_hourly", rollupColumns("process_name"), {},
         {"idx_process_energy_hourly_process_name(process_name,hour)"}, false},
        {"ai_agent_energy_hourly", rollupColumns("agent_id"), {},
         {"idx_ai_agent_energy_hourly_agent_id(agent_id,hour)"}, false},
    };
}

// Turns each run of blanks, tabs and line breaks into one space and drops leading ones, so "id
// INTEGER,\n\tts" becomes "id INTEGER, ts". It does not remove single spaces, so "( id" and "(id"
// stay different, and one trailing space can remain.
std::string collapseWhitespace(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        // The test on an empty result is what drops leading whitespace; it also has to come first,
        // since back() on an empty string is undefined.
        if (space && (out.empty() || out.back() == ' ')) continue;
        out.push_back(space ? ' ' : c);
    }
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches would count
    // too. That makes no difference for "CHECK", which cannot overlap itself.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Describes the indexes of a table as "name(column,column)", sorted, so that the result can be
// compared directly with a sorted expectation.
std::vector<std::string> indexesOf(SqliteFile& file, const std::string& table) {
    std::vector<std::string> result;
    for (const auto& index : file.rows("SELECT name FROM pragma_index_list('" + table + "')")) {
        // SQLite creates these indexes itself to enforce keys, for example for the TEXT key of
        // sessions. They are not part of the declared schema.
        if (index[0].rfind("sqlite_autoindex_", 0) == 0) continue;
        std::string entry = index[0] + "(";
        // seqno is the position of a column within the index. The order matters, since an index on
        // (process_name,timestamp) serves other queries than one on (timestamp,process_name).
        const auto columns =
            file.rows("SELECT name FROM pragma_index_info('" + index[0] + "') ORDER BY seqno");
        for (std::size_t i = 0; i < columns.size(); ++i) entry += (i ? "," : "") + columns[i][0];
        result.push_back(entry + ")");
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace

// Uses non-fatal expectations throughout, so one run reports the differences of all tables, each
// labelled with its table name by the trace.
void expectCurrentSchema(SqliteFile& file) {
    std::vector<std::string> expectedNames;
    for (const auto& table : expectedTables()) {
        SCOPED_TRACE(table.name);
        expectedNames.push_back(table.name);
        std::vector<std::string> columns;
        for (const auto& row : file.rows("PRAGMA table_info(" + table.name + ")")) {
            // Field 0 is the column's running number and is left out, because the position in the
            // list already expresses it. A table that does not exist yields no rows and fails as
            // an empty list.
            columns.push_back(row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] + "|" + row[5]);
        }
        EXPECT_EQ(columns, table.columns);

        // For a missing table the statement becomes an empty string, so the checks below fail
        // instead of reading an absent value.
        const std::string sql = collapseWhitespace(
            file.text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" +
                      table.name + "'")
                .value_or(""));
        // Finding each expected text shows that none is missing, and the count after it shows that
        // there are no further ones. Either test alone would let one kind of difference pass.
        for (const auto& check : table.checks) EXPECT_NE(sql.find(check), std::string::npos) << check;
        EXPECT_EQ(occurrences(sql, "CHECK"), table.checks.size()) << sql;
        EXPECT_EQ(sql.find("AUTOINCREMENT") != std::string::npos, table.autoincrement) << sql;

        auto expectedIndexes = table.indexes;
        std::sort(expectedIndexes.begin(), expectedIndexes.end());
        EXPECT_EQ(indexesOf(file, table.name), expectedIndexes);
    }
    // Sorted to match the ORDER BY of the query; both compare names byte by byte.
    std::sort(expectedNames.begin(), expectedNames.end());
    std::vector<std::string> names;
    // SQLite's own tables are left out, such as sqlite_sequence, which appears as soon as a table
    // uses AUTOINCREMENT.
    for (const auto& row : file.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                     "name NOT LIKE 'sqlite_%' ORDER BY name")) {
        names.push_back(row[0]);
    }
    // The loop above looks at expected tables only, so this is the comparison that notices an
    // additional one.
    EXPECT_EQ(names, expectedNames);
}

}  // namespace pelmox::test
