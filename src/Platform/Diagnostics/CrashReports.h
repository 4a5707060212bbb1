#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One crash report: its file and its whole text.
struct CrashReport {
    std::filesystem::path url;
    std::string contents;

    bool operator==(const CrashReport&) const = default;
};

// The crash reports of the system's programs in a crash folder.
struct CrashReportQuery {
    std::filesystem::path folder;
    std::vector<std::string> prefixes;               // file names start with one of them
    std::vector<std::string> extensions{".ips", ".crash"};
    WallTime now;
    int maxAgeDays = 7;
    std::size_t maxFiles = 5;
};

// The matching reports modified at or after now − maxAgeDays, newest first (equal dates in
// listing order), at most maxFiles of them; hidden files are skipped. A chosen file that cannot
// be read, is not a regular file, is larger than 32 MiB or is not valid UTF-8 is left out and
// not replaced. Empty when the folder cannot be listed. Reads each chosen file whole.
std::vector<CrashReport> collectCrashReports(const CrashReportQuery& query);

}  // namespace pelmox
