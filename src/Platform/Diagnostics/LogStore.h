#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// One entry of a log, as the log store and the in-process log give it back (private values
// already redacted).
struct StoredLogEntry {
    WallTime time;
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;

    bool operator==(const StoredLogEntry&) const = default;
};

// Which entries a reader wants: from `since` on, at `minimumLevel` or above, of the listed
// subsystems (all when the list is empty).
struct LogQuery {
    WallTime since;
    LogLevel minimumLevel = LogLevel::debug;
    std::vector<std::string> subsystems;

    bool matches(const StoredLogEntry& entry) const;
};

// Reads the JSON-lines log files that LogSystem writes into a folder: "<name>.log" and its
// rotated copies "<name>.log.<n>". Lines that are not entries (cut off by a crash, written by
// something else) are skipped. Safe from any thread.
namespace LogStore {

// The matching entries of every log file in `directory`, oldest first (entries with equal
// times in file order, older files first). Empty when the folder cannot be read.
std::vector<StoredLogEntry> read(const std::filesystem::path& directory, const LogQuery& query);

// One line of a log file; no value when it is not an entry.
std::optional<StoredLogEntry> parseLine(std::string_view line);

// Reads logTimestamp()'s form, "2025-03-04T05:06:07.089Z" (the fraction is optional).
std::optional<WallTime> parseTimestamp(std::string_view text);

// The level logLevelName() names.
std::optional<LogLevel> levelNamed(std::string_view name);

}  // namespace LogStore
}  // namespace pelmox
