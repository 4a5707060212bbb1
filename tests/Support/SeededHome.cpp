/*
 * Opens a history store in a temporary home together with a second SQLite connection to the same
 * file, through which tests insert rows directly. Rows are name and value pairs turned into a
 * parameterised INSERT, so a test chooses which columns to give and which to bind as null. Closing
 * drops both connections and reopening makes new ones on the same file, so rows already written
 * stay. The remaining helpers read, write and split text and list a folder.
 */
#include "Support/SeededHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pelmox::test {

// Table and column names go into the SQL as plain text; just the values are bound. Columns a and b
// give "(a, b) VALUES (?, ?)". An empty row gives "() VALUES ()", which SQLite rejects, so it is
// reported as a failure.
void insertRow(SqliteFile& file, const std::string& table, const SqlRow& row) {
    std::string names;
    std::string marks;
    for (const auto& [name, value] : row) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(file.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file.handle());
        return;
    }
    // SQLite numbers parameters from 1, and this loop walks the row in the same order as the one
    // that wrote the marks.
    int index = 1;
    for (const auto& [name, value] : row) {
        if (std::holds_alternative<double>(value)) {
            sqlite3_bind_double(statement, index, std::get<double>(value));
        } else if (std::holds_alternative<std::int64_t>(value)) {
            sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value));
        } else if (std::holds_alternative<std::string>(value)) {
            const auto& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and the explicit length
            // means no terminator is looked for.
            sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
        ++index;
    }
    // The error text is read before the statement is finalized, while it still describes this
    // step.
    if (sqlite3_step(statement) != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file.handle());
    sqlite3_finalize(statement);
}

// The arguments set the timestamp and the wattage; the other columns hold constants, among them a
// tiny 1e-05 and a text that starts with a minus sign.
SqlRow fullPowerSample(double t, double watts) {
    return {
        {"timestamp", t},
        {"wattage", watts},
        {"battery_pct", 80.5},
        {"ecpu_w", 0.25},
        {"pcpu_w", 1.5},
        {"gpu_w", 0.1},
        {"ane_w", 0.0},
        {"dram_w", 1e-05},
        {"system_load_w", 7.0},
        {"power_in_w", 30.0},
        {"wall_power_w", 33.25},
        {"thermal_state", std::int64_t{2}},
        {"is_charging", std::int64_t{1}},
        {"external_connected", std::int64_t{0}},
        {"temperature_c", 31.2},
        {"observed_duration_s", 30.0},
        {"component_quality", std::string("measured")},
        {"system_power_quality", std::string("estimated")},
        {"wall_estimate_quality", std::string("legacy")},
        {"component_rejection_reason", std::string("-sum exceeds total")},
        {"system_total_w", 12.0},
        {"battery_rail_w", -3.5},
        {"dc_in_w", 25.0},
        {"thunderbolt_left_w", 2.0},
        {"thunderbolt_right_w", 0.5},
        {"pd_brightness_w", 1.25},
    };
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    // Replaces existing content. The temporary stream closes at the end of the statement, so the
    // text is flushed by the time this returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> directoryNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // The iteration order is unspecified, hence the sort below. A missing folder throws.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline `end` is npos and substr stops at the end of the text.
        // "a\nb\n" gives "a", "b" and a final empty string; empty text gives one empty string.
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

// The export folder sits next to the folder that holds the database, not inside it.
SeededHome::SeededHome() : exportDir(databaseFile().parent_path().parent_path() / "exports") {
    std::filesystem::create_directories(exportDir);
    reopen();
}

void SeededHome::closeAll() {
    seed.reset();
    store.reset();
}

void SeededHome::reopen() {
    // When called while still open, each new object is built before the one it replaces is
    // released.
    store = std::make_shared<PelmoxDatabase>(home_.paths, home_.center);
    seed = std::make_unique<SqliteFile>(databaseFile());
}

}  // namespace pelmox::test
