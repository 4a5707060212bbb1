#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Diagnostics/LogStore.h"

namespace pelmox {

// The log tool, "pelmox-log show": prints the entries of the log store in one line each, oldest
// first, for a diagnostic report or a person at a terminal.
//
//   pelmox-log show [--last <n>s|m|h|d] [--info] [--debug] [--style syslog] [--utc]
//                   [--predicate 'subsystem == "a" OR subsystem == "b"']
//
// Without --last every stored entry is shown; without --info or --debug only notice and above.
// The predicate names the subsystems to show and knows only that one form. Times are in the
// local time zone (UTC with --utc); the syslog style writes them as numbers with their offset,
// the default as the locale's LC_TIME writes a date and a time.
namespace LogShow {

enum class Style { locale, syslog };

struct Options {
    std::optional<Duration> last;
    Style style = Style::locale;
    bool utc = false;
    LogLevel minimumLevel = LogLevel::notice;
    std::vector<std::string> subsystems;
};

// The options of the words after "show"; no value with the reason in `error`.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments, std::string& error);

// The subsystems of `subsystem == "a" OR subsystem == "b"`; no value for anything else.
std::optional<std::vector<std::string>> parsePredicate(std::string_view predicate);

// One entry as `options` say: "2025-03-04 06:06:07.089+0100 localhost com.pelmox.app[Uninstall]
// <Error>: text" in the syslog style.
std::string entryLine(const StoredLogEntry& entry, const Options& options);

// Runs the tool: `arguments` are argv after the program name. Exit status 0; 0 after --help or
// --version (on `out`); exitUsageError with the problem and the usage on `err`.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory, WallTime now,
        std::ostream& out, std::ostream& err);

}  // namespace LogShow
}  // namespace pelmox
