/*
 * Implements the log tool's "show" command, from its arguments to the printed lines. run() parses
 * the command line, interpret() turns it into Options, and these become a LogQuery whose entries
 * entryLine() formats one by one. parseArguments() takes the same route through interpret() for
 * callers that want only the options. Bad input is reported as text, which run() passes on as a
 * usage error.
 */
#include "Platform/Diagnostics/LogShow.h"

#include <charconv>
#include <ctime>
#include <ostream>
#include <sstream>

#include "Platform/System/CommandLine.h"

namespace pelmox::LogShow {
namespace {

// The options described here must match the ones commandLine() declares and interpret() reads.
constexpr const char* usage =
    "usage: pelmox-log show [--last <n>s|m|h|d] [--info] [--debug] [--style syslog] [--utc] [--predicate P]\n"
    "Prints the entries of Pelmox's log store, one line each, oldest first.\n"
    "  --last SPAN      only the last SPAN: a number followed by s, m, h or d (default: everything)\n"
    "  --info           also info entries (default: notice and above)\n"
    "  --debug          also info and debug entries\n"
    "  --style syslog   \"2025-03-04 06:06:07.089+0100 localhost subsystem[category] <Level>: text\"\n"
    "                   (default: the date and time as the locale writes them)\n"
    "  --utc            times in UTC instead of the local time zone\n"
    "  --predicate P    only these subsystems: 'subsystem == \"a\" [OR subsystem == \"b\"]...'\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

// Splits the text into a number and its last character, the unit: "90m" gives 90 × 60 = 5400
// seconds. At least two characters are needed, so "m" alone fails.
std::optional<Duration> parseSpan(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    long long count = 0;
    const char* begin = text.data();
    const char* end = begin + text.size() - 1;
    const auto [stop, error] = std::from_chars(begin, end, count);
    // The number must fill everything before the unit, so "1.5h" fails at the point. The test for
    // "-" catches "-0m", whose count is not below zero.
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
    // 3660, so "4000d" gives the maximum span.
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

// Consumes the predicate from the front, one comparison per round: subsystem == "a" OR subsystem
// == "b" yields a and b. Spacing must match exactly. An empty name is refused, and so is a
// trailing " OR ", because the next round then finds no comparison.
std::optional<std::vector<std::string>> parsePredicate(std::string_view predicate) {
    constexpr std::string_view prefix = "subsystem == \"";
    constexpr std::string_view separator = " OR ";
    std::vector<std::string> subsystems;
    for (;;) {
        if (!predicate.starts_with(prefix)) return std::nullopt;
        predicate.remove_prefix(prefix.size());
        const auto close = predicate.find('"');
        if (close == std::string_view::npos || close == 0) return std::nullopt;
        subsystems.emplace_back(predicate.substr(0, close));
        predicate.remove_prefix(close + 1);
        if (predicate.empty()) return subsystems;
        if (!predicate.starts_with(separator)) return std::nullopt;
        predicate.remove_prefix(separator.size());
    }
}

// The flag beside each name says whether the option takes a value. Both run() and parseArguments()
// use this one table, so they accept the same options.
CommandLine commandLine() {
    return CommandLine("pelmox-log", usage,
                       {{"last", true}, {"info", false}, {"debug", false}, {"style", true}, {"utc", false},
                        {"predicate", true}});
}

// Sets `error` only when it returns no value. The first bad option ends the work, so one problem
// is reported at a time.
std::optional<Options> interpret(const CommandLine& line, std::string& error) {
    const auto fail = [&error](std::string reason) -> std::optional<Options> {
        error = std::move(reason);
        return std::nullopt;
    };
    Options options;
    // Debug is tested first because it includes info; with both options given, the lower level
    // wins.
    if (line.has("debug")) {
        options.minimumLevel = LogLevel::debug;
    } else if (line.has("info")) {
        options.minimumLevel = LogLevel::info;
    }
    if (const auto last = line.value("last")) {
        options.last = parseSpan(*last);
        if (!options.last) return fail("--last takes a number followed by s, m, h or d");
    }
    if (const auto style = line.value("style")) {
        if (*style != "syslog") return fail("the only style is syslog");
        options.style = Style::syslog;
    }
    options.utc = line.has("utc");
    if (const auto predicate = line.value("predicate")) {
        auto subsystems = parsePredicate(*predicate);
        if (!subsystems) return fail("the predicate must read: subsystem == \"name\" [OR subsystem == \"name\"]...");
        options.subsystems = std::move(*subsystems);
    }
    return options;
}

// Expects the options without the word "show", unlike run(), so any positional argument is an
// error here. What the parser would print goes to a discarded stream.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line = commandLine();
    std::ostringstream ignored;
    if (line.parse(arguments, ignored, ignored)) {
        // The parser also stops for help or version, where it has no problem to report, so that
        // case needs its own text.
        error = line.problem().empty() ? "help or version asked for" : line.problem();
        return std::nullopt;
    }
    if (!line.positional().empty()) {
        error = "unexpected argument " + line.positional().front();
        return std::nullopt;
    }
    return interpret(line, error);
}

std::string timeText(WallTime time, const Options& options) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Rounds down rather than toward zero, for times before 1970. At -1 ms the quotient is 0 and
    // the remainder -1, giving second -1; the fraction below becomes (-1 + 1000) % 1000 = 999, so
    // the time reads 23:59:59.999 UTC.
    const auto seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    if (options.utc) {
        ::gmtime_r(&seconds, &parts);
    } else {
        ::localtime_r(&seconds, &parts);
    }
    char text[96];
    if (options.style == Style::syslog) {
        const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
        // The initial "+0000" stands for UTC; in local time it is replaced by the zone's offset at
        // that moment, such as "+0100".
        char offset[8] = "+0000";
        if (!options.utc) std::strftime(offset, sizeof offset, "%z", &parts);
        std::snprintf(text + length, sizeof text - length, ".%03d%s", static_cast<int>((millis % 1000 + 1000) % 1000),
                      offset);
        return text;
    }
    // The date and the time as the person's locale writes them (LC_TIME), 12 or 24 hours.
    if (std::strftime(text, sizeof text, options.utc ? "%x %X UTC" : "%x %X", &parts) == 0) return {};
    return text;
}

std::string entryLine(const StoredLogEntry& entry, const Options& options) {
    std::string line = timeText(entry.time, options);
    line += options.style == Style::syslog ? " localhost " : " ";
    line += entry.subsystem;
    line += '[';
    line += entry.category;
    line += "] <";
    line += levelWord(entry.level);
    line += ">: ";
    line += entry.message;
    return line;
}

// Returns the process's exit code. The clock reading and both streams come from the caller, so the
// result does not depend on hidden state such as the current time.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory, WallTime now,
        std::ostream& out, std::ostream& err) {
    CommandLine line = commandLine();
    // A value here means that the parser has settled the run, for example by printing the help,
    // and only its exit code is left to return.
    if (const auto exit = line.parse(arguments, out, err)) return *exit;
    if (line.positional() != std::vector<std::string>{"show"}) {
        return line.usageError(line.positional().empty() ? "no command" : "unknown command " + line.positional().front(),
                               err);
    }
    std::string problem;
    const auto options = interpret(line, problem);
    if (!options) return line.usageError(problem, err);
    LogQuery query;
    // Without --last the query starts at the earliest time there is, so no entry is too old.
    query.since = options->last ? now - *options->last : WallTime::min();
    query.minimumLevel = options->minimumLevel;
    query.subsystems = options->subsystems;
    for (const auto& entry : LogStore::read(logDirectory, query)) out << entryLine(entry, *options) << '\n';
    // Flushed before the stream is tested, so that a failure to write buffered text, such as on a
    // full disk, still turns the exit code into 1.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace pelmox::LogShow
