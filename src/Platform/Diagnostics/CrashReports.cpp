/*
 * Gathers the newest crash reports from one folder in two passes. The first looks only at names
 * and modification times to build a list of candidates, which is then sorted and cut to the limit.
 * The second reads just the chosen files, so a folder full of old reports costs little memory.
 */
#include "Platform/Diagnostics/CrashReports.h"

#include <algorithm>
#include <system_error>

#include "Platform/Files/UntrustedFile.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Far beyond any crash report; a larger file is left out rather than read into memory.
constexpr std::size_t maxReportBytes = 32u << 20;

struct Candidate {
    fs::path path;
    WallTime modified;
};

// An empty list matches nothing, so a query without prefixes finds no reports.
bool startsWithAny(const std::string& name, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&name](const std::string& prefix) { return name.rfind(prefix, 0) == 0; });
}

bool endsWithAny(const std::string& name, const std::vector<std::string>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&name](const std::string& suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

// The file clock may count from another epoch than the wall clock, so times must be converted
// before they are compared with the cutoff.
WallTime wallTimeOf(fs::file_time_type time) {
    return std::chrono::time_point_cast<WallTime::duration>(std::chrono::file_clock::to_sys(time));
}

}  // namespace

std::vector<CrashReport> collectCrashReports(const CrashReportQuery& query) {
    // With now at 10 March 12:00 UTC and 7 days, the cutoff is 3 March 12:00 UTC; a report
    // modified at that very moment still counts.
    const WallTime cutoff = query.now - std::chrono::hours(24) * query.maxAgeDays;
    std::vector<Candidate> candidates;
    std::error_code error;
    fs::directory_iterator it(query.folder, error);
    if (error) return {};
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return {};
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || !startsWithAny(name, query.prefixes) || !endsWithAny(name, query.extensions)) {
            continue;
        }
        std::error_code timeError;
        const auto modified = it->last_write_time(timeError);
        // The file may have vanished since it was listed; it is passed over and the rest go on.
        if (timeError) continue;
        const WallTime when = wallTimeOf(modified);
        if (when >= cutoff) candidates.push_back({it->path(), when});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (candidates.size() > query.maxFiles) candidates.resize(query.maxFiles);

    std::vector<CrashReport> reports;
    for (const auto& candidate : candidates) {
        auto contents = readUntrustedFile(candidate.path, maxReportBytes);
        if (!contents || !isValidUTF8(*contents)) continue;
        reports.push_back({candidate.path, std::move(*contents)});
    }
    return reports;
}

}  // namespace pelmox
