/*
 * Carries out the "show" command of the log tool. run() checks the command word, has
 * parseArguments() turn the remaining words into Options, builds a LogQuery from them and prints
 * each entry that LogStore::read() returns through syslogLine(). parseSpan() and parsePredicate()
 * give no value for text they do not fully understand, and parseArguments() turns that into the
 * message run() prints. The exit status is 0 on success, 1 when writing the output failed and 64
 * for wrong usage.
 */
#include "Platform/Logging/LogShow.h"

#include <charconv>
#include <ctime>
#include <ostream>

namespace pelmox::LogShow {
namespace {

constexpr int usageError = 64;

std::optional<Duration> parseSpan(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    long long count = 0;
    const char* begin = text.data();
    // Stops before the last character, which is the unit: "90m" parses 90, then multiplies by 60
    // to give 5400 seconds.
    const char* end = begin + text.size() - 1;
    const auto [stop, error] = std::from_chars(begin, end, count);
    // from_chars() accepts a minus sign, and "-0s" would pass the test for a negative count, so
    // the sign is looked for as well.
    if (error != std::errc() || stop != end || count < 0 || *begin == '-') return std::nullopt;
    long long unitSeconds = 0;
    switch (text.back()) {
        case 's': unitSeconds = 1; break;
        case 'm': unitSeconds = 60; break;
        case 'h': unitSeconds = 3600; break;
        case 'd': unitSeconds = 86400; break;
        default: return std::nullopt;
    }
    // Ten years is more than any log keeps; a larger span reads as "everything".
    constexpr long long maximumSeconds = 10LL * 366 * 86400;
    // Dividing the limit instead of multiplying the count avoids overflow. For days the limit is
    // 3660, so "4000d" gives 3660 days.
    if (count > maximumSeconds / unitSeconds) return std::chrono::seconds(maximumSeconds);
    return std::chrono::seconds(count * unitSeconds);
}

std::string_view levelWord(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "Debug";
        case LogLevel::info: return "Info";
        case LogLevel::notice: return "Notice";
        case LogLevel::warning: return "Warning";
        case LogLevel::error: return "Error";
        case LogLevel::fault: return "Fault";
    }
    return "Notice";
}

}  // namespace

std::optional<std::vector<std::string>> parsePredicate(std::string_view predicate) {
    constexpr std::string_view prefix = "subsystem == \"";
    constexpr std::string_view separator = " OR ";
    std::vector<std::string> subsystems;
    for (;;) {
        if (!predicate.starts_with(prefix)) return std::nullopt;
        predicate.remove_prefix(prefix.size());
        const auto close = predicate.find('"');
        // A missing closing quote and an empty name are both refused.
        if (close == std::string_view::npos || close == 0) return std::nullopt;
        subsystems.emplace_back(predicate.substr(0, close));
        predicate.remove_prefix(close + 1);
        // Success is possible only right after a closing quote. A trailing " OR " therefore fails,
        // because the next round finds no prefix.
        if (predicate.empty()) return subsystems;
        if (!predicate.starts_with(separator)) return std::nullopt;
        predicate.remove_prefix(separator.size());
    }
}

std::optional<Options> parseArguments(const std::vector<std::string>& arguments, std::string& error) {
    const auto fail = [&error](std::string reason) -> std::optional<Options> {
        error = std::move(reason);
        return std::nullopt;
    };
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // An option that needs a value but comes last matches none of the branches for it and ends
        // in the "unknown or incomplete" error.
        const bool hasValue = i + 1 < arguments.size();
        if (word == "--info") {
            // Taking the lower level lets the two options come in either order: "--debug --info"
            // still shows debug entries. This relies on debug ordering below info in LogLevel.
            options.minimumLevel = std::min(options.minimumLevel, LogLevel::info);
        } else if (word == "--debug") {
            options.minimumLevel = LogLevel::debug;
        } else if (word == "--last" && hasValue) {
            options.last = parseSpan(arguments[++i]);
            if (!options.last) return fail("--last takes a number followed by s, m, h or d");
        } else if (word == "--style" && hasValue) {
            // The value is checked but not stored, since there is one output format.
            if (arguments[++i] != "syslog") return fail("the only style is syslog");
        } else if (word == "--predicate" && hasValue) {
            auto subsystems = parsePredicate(arguments[++i]);
            if (!subsystems) return fail("the predicate must read: subsystem == \"name\" [OR subsystem == \"name\"]...");
            // Replaces the list, so when the option is repeated the last predicate counts.
            options.subsystems = std::move(*subsystems);
        } else {
            return fail("unknown or incomplete option: " + word);
        }
    }
    return options;
}

std::string syslogLine(const StoredLogEntry& entry) {
    // Split below into whole seconds and a remainder: 1234 ms becomes second 1 and ".234".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    // Filled in UTC, which the fixed "+0000" in the stamp depends on.
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d+0000", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
    std::string line = stamp;
    line += " localhost ";
    line += entry.subsystem;
    line += '[';
    line += entry.category;
    line += "] <";
    line += levelWord(entry.level);
    line += ">: ";
    line += entry.message;
    return line;
}

int run(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory, WallTime now,
        std::ostream& out, std::ostream& err) {
    if (arguments.empty() || arguments.front() != "show") {
        err << "usage: pelmox-log show [--last <n>s|m|h|d] [--info] [--debug] [--style syslog] [--predicate P]\n";
        return usageError;
    }
    std::string problem;
    // The first word, "show", is skipped, so parseArguments() sees just the options.
    const auto options = parseArguments({arguments.begin() + 1, arguments.end()}, problem);
    if (!options) {
        err << "pelmox-log: " << problem << '\n';
        return usageError;
    }
    LogQuery query;
    // Without --last the query starts at the earliest time that can be represented, so age
    // excludes nothing.
    query.since = options->last ? now - *options->last : WallTime::min();
    query.minimumLevel = options->minimumLevel;
    query.subsystems = options->subsystems;
    for (const auto& entry : LogStore::read(logDirectory, query)) out << syslogLine(entry) << '\n';
    out.flush();
    // Tested after the flush, so that a failure to write buffered output, such as on a full disk,
    // also gives status 1.
    return out ? 0 : 1;
}

}  // namespace pelmox::LogShow
