#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/HistoryTestSupport.h"

namespace pelmox::test {

using SqlValue = std::variant<std::nullptr_t, double, std::int64_t, std::string>;
using SqlRow = std::vector<std::pair<std::string, SqlValue>>;

// Inserts one row with bound parameters; a failure is a test failure.
void insertRow(SqliteFile& file, const std::string& table, const SqlRow& row);

// A power sample with every column given, values derived from `t` and `watts`.
SqlRow fullPowerSample(double t, double watts);

// Reads a whole file (empty when missing).
std::string fileText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);
// Names in `dir`, sorted.
std::vector<std::string> directoryNames(const std::filesystem::path& dir);
// The lines of `text` split at "\n".
std::vector<std::string> lines(const std::string& text);

// A history store in a temporary home, held by the only strong reference, a second connection
// for seeding, a virtual clock, and an export folder.
class SeededHome {
private:
    StoreHome home_;  // first: the paths below live in it

public:
    SeededHome();

    std::shared_ptr<PelmoxDatabase> store;
    std::unique_ptr<SqliteFile> seed;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::filesystem::path exportDir;

    std::filesystem::path databaseFile() const { return home_.databaseFile(); }
    // Closes the seeding connection and releases the store, so the file is complete on disk.
    void closeAll();
    void reopen();
    int corruptionPosts() const { return home_.corruptionPosts.load(); }
};

}  // namespace pelmox::test
