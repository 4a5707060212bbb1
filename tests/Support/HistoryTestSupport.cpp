/*
 * Lets history tests prepare a database file, open a store on it and read the file back over a
 * separate connection. StoreHome keeps the paths in a temp directory; seed() fills the file and
 * closes its connection before returning, so it belongs before open(). SqliteFile returns query
 * results as text or optionals, and dump() joins schema and rows into one string for comparing
 * files. Table names are pasted into the SQL unquoted, so they must be plain identifiers.
 */
#include "Support/HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Files/AtomicFile.h"

namespace pelmox::test {

SqliteFile::SqliteFile(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
    // Waits up to two seconds for another connection's lock before a statement gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

int SqliteFile::exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    // The error text is dropped unread: callers judge by the result code, and no test failure is
    // raised here.
    if (message != nullptr) sqlite3_free(message);
    return rc;
}

std::vector<std::vector<std::string>> SqliteFile::rows(const std::string& sql) {
    std::vector<std::vector<std::string>> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db_);
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* value = sqlite3_column_text(statement, column);
            // SQLite's buffer is valid only until the next step, so the cell is copied. A null
            // pointer means SQL NULL.
            row.emplace_back(value ? reinterpret_cast<const char*>(value) : "NULL");
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
}

std::optional<double> SqliteFile::real(const std::string& sql) {
    std::optional<double> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db_);
        return result;
    }
    // Without the type check a NULL would come back as 0.0; this way both NULL and no row give
    // nullopt.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        result = sqlite3_column_double(statement, 0);
    }
    sqlite3_finalize(statement);
    return result;
}

std::optional<std::int64_t> SqliteFile::integer(const std::string& sql) {
    std::optional<std::int64_t> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db_);
        return result;
    }
    // As in real(), the type check keeps a NULL from reading as 0.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        result = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return result;
}

std::optional<std::string> SqliteFile::text(const std::string& sql) {
    auto result = rows(sql);
    // rows() has already turned NULL into the word "NULL", so a stored string "NULL" also gives
    // nullopt here.
    if (result.empty() || result[0].empty() || result[0][0] == "NULL") return std::nullopt;
    return result[0][0];
}

std::string SqliteFile::dump() {
    std::ostringstream out;
    for (const auto& row : rows("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
        out << row[0] << " " << row[1] << ": " << row[2] << "\n";
    }
    std::vector<std::string> tables;
    // SQLite's internal tables are left out of the row dump, though the schema listing above
    // includes those that sqlite_master lists.
    for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        tables.push_back(row[0]);
    }
    return out.str() + dump(tables);
}

std::string SqliteFile::dump(const std::vector<std::string>& tables) {
    std::ostringstream out;
    out << "user_version " << integer("PRAGMA user_version").value_or(-999) << "\n";
    for (const auto& table : tables) {
        // A table that does not exist prints "missing", and reading its rows below then fails the
        // test.
        out << "[" << table << "] "
            << text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'")
                   .value_or("missing")
            << "\n";
        // Tables without a rowid are in the order of their primary key.
        const bool withoutRowid = text("SELECT sql FROM sqlite_master WHERE name = '" + table + "'")
                                      .value_or("")
                                      .find("WITHOUT ROWID") != std::string::npos;
        // Naming rowid in a WITHOUT ROWID table is an error, so the ordering is added only where
        // the column exists.
        for (const auto& row :
             rows("SELECT * FROM " + table + (withoutRowid ? "" : " ORDER BY rowid"))) {
            for (const auto& cell : row) out << cell << "|";
            out << "\n";
        }
    }
    return out.str();
}

std::string fixtureScript(const std::string& name) {
    const auto path = std::filesystem::path(PELMOX_HISTORY_FIXTURE_DIR) / name;
    auto text = readWholeFile(path);
    // Marks the test as failed but carries on with an empty script, which SQLite runs
    // successfully, so seed() would add no error of its own.
    if (!text) ADD_FAILURE() << "missing fixture " << path;
    return text.value_or("");
}

StoreHome::StoreHome() : paths(Paths::underRoot(dir_.path())) {
    corruptionObserver_ = center.addObserver(pelmoxDatabaseCorruption,
                                             [this](const Notification&) { ++corruptionPosts; });
}

void StoreHome::seed(const std::string& fixtureName) {
    // SQLite creates a missing file but not its directory, so this comes first.
    std::filesystem::create_directories(paths.userDataDir());
    SqliteFile file(databaseFile());
    char* message = nullptr;
    // Uses the handle directly instead of exec() to keep the error text for the failure message.
    const int rc = sqlite3_exec(file.handle(), fixtureScript(fixtureName).c_str(), nullptr, nullptr,
                                &message);
    EXPECT_EQ(rc, SQLITE_OK) << fixtureName << ": " << (message ? message : "");
    sqlite3_free(message);
}

std::unique_ptr<PelmoxDatabase> StoreHome::open(PelmoxDatabase::Options options) {
    return std::make_unique<PelmoxDatabase>(paths, center, std::move(options));
}

}  // namespace pelmox::test
