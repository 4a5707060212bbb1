#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Logging/LogStore.h"

namespace pelmox {

// The log tool, "pelmox-log show": prints the entries of the log store in one line each, oldest
// first, for a diagnostic report or a person at a terminal.
//
//   pelmox-log show [--last <n>s|m|h|d] [--info] [--debug] [--style syslog]
//                   [--predicate 'subsystem == "a" OR subsystem == "b"']
//
// Without --last every stored entry is shown; without --info or --debug only notice and above.
// The predicate names the subsystems to show and knows only that one form.
namespace LogShow {

struct Options {
    std::optional<Duration> last;
    LogLevel minimumLevel = LogLevel::notice;
    std::vector<std::string> subsystems;
};

// The options of the words after "show"; no value with the reason in `error`.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments, std::string& error);

// The subsystems of `subsystem == "a" OR subsystem == "b"`; no value for anything else.
std::optional<std::vector<std::string>> parsePredicate(std::string_view predicate);

// One entry: "2025-03-04 05:06:07.089+0000 localhost com.pelmox.app[Uninstall] <Error>: text".
std::string syslogLine(const StoredLogEntry& entry);

// Runs the tool: `arguments` are argv after the program name. Exit status 0, or 64 with a
// message on `err` for a usage error.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory, WallTime now,
        std::ostream& out, std::ostream& err);

}  // namespace LogShow
}  // namespace pelmox
