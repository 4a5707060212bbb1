#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/Paths.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// A second, independent connection to a history file, for seeding fixtures and reading back
// what the store did. Statement failures are reported as test failures.
class SqliteFile {
public:
    explicit SqliteFile(const std::filesystem::path& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Runs a script; returns SQLite's result code.
    int exec(const std::string& sql);

    // Every row, each cell as text ("NULL" for NULL; reals in SQLite's own text form).
    std::vector<std::vector<std::string>> rows(const std::string& sql);
    // The first column of the first row.
    std::optional<double> real(const std::string& sql);
    std::optional<std::int64_t> integer(const std::string& sql);
    std::optional<std::string> text(const std::string& sql);

    // The schema (sqlite_master) and every row of every table, in a stable order: two files
    // with the same dump hold the same schema and data.
    std::string dump();
    // The version, definitions and rows of `tables` only (no indexes).
    std::string dump(const std::vector<std::string>& tables);

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Reads a fixture script from tests/fixtures/history.
std::string fixtureScript(const std::string& name);

// A home directory for one store: its paths, its own notification center, and a count of the
// corruption notifications posted there.
class StoreHome {
private:
    TempDir dir_;  // first: the paths below live in it

public:
    StoreHome();

    Paths paths;
    NotificationCenter center;
    std::atomic<int> corruptionPosts{0};

    std::filesystem::path databaseFile() const { return paths.databaseFile(); }

    // Creates the data directory and runs the fixture script into the database file.
    void seed(const std::string& fixtureName);

    std::unique_ptr<PelmoxDatabase> open(PelmoxDatabase::Options options = {});

private:
    Subscription corruptionObserver_;
};

}  // namespace pelmox::test
