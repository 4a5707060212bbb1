/*
 * Builds a plain-text diagnostic report from log entries and crash files. exportText() writes a
 * header and then one of two bodies: the output of the external log tool or, when that yields
 * nothing usable, the entries this process recorded itself. exportTextWithCrashes() wraps that
 * text with the user's description and the crash files, while recentStats() gives counts without
 * running the tool. One subsystem list feeds the header, the tool's predicate and the in-process
 * queries, so they select the same sources.
 */
#include "Services/Lifecycle/DiagnosticLogExporter.h"

#include <string_view>

#include "Models/TextTrimming.h"
#include "Platform/Desktop/Updater.h"
#include "Platform/System/CommandRunner.h"
#include "Platform/Values/UTF8.h"
#include "Services/History/HistoryExportFormat.h"

namespace pelmox {
namespace {

// An empty line is one whose newline sits at position 0; a last line without a newline still
// counts. "a\n\nb" gives 2.
std::size_t nonEmptyLineCount(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end != 0) ++count;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return count;
}

double secondsSinceEpoch(WallTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

const std::vector<std::string>& DiagnosticLogExporter::collectedSubsystems() {
    // The predicate compares subsystems for equality, so com.pelmox.app does not cover the longer
    // names and a new subsystem needs its own entry here.
    static const std::vector<std::string> subsystems{"com.pelmox.app", "com.pelmox.app.batterycontrol",
                                                     "com.pelmox.app.chargelimit", "com.pelmox.app.helper",
                                                     Updater::logSubsystem};
    return subsystems;
}

const std::vector<std::string>& DiagnosticLogExporter::crashFilePrefixes() {
    static const std::vector<std::string> prefixes{"Pelmox-", "pelmox-helper-", "PelmoxHelper-"};
    return prefixes;
}

DiagnosticLogExporter::DiagnosticLogExporter(Environment environment) : env_(std::move(environment)) {}

std::string DiagnosticLogExporter::appVersionString() const {
    // Both parts fall back separately, so a missing build number still leaves the version
    // readable, as in "1.2 (unknown)".
    return env_.info.shortVersion.value_or("unknown") + " (" + env_.info.bundleVersion.value_or("unknown") + ")";
}

std::string DiagnosticLogExporter::predicateForCLI() {
    // Gives subsystem == "a" OR subsystem == "b". The double quotes inside are why the Terminal
    // hint in appendInProcessBody() wraps the predicate in single quotes.
    std::vector<std::string> clauses;
    for (const auto& subsystem : collectedSubsystems()) clauses.push_back("subsystem == \"" + subsystem + "\"");
    return joinedText(clauses, " OR ");
}

std::string DiagnosticLogExporter::levelString(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "[D]";
        case LogLevel::info: return "[I]";
        case LogLevel::notice: return "[N]";
        case LogLevel::warning: return "[W]";
        case LogLevel::error: return "[E]";
        case LogLevel::fault: return "[F]";
    }
    // Reached for a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new level is not handled.
    return "[?]";
}

std::string DiagnosticLogExporter::format(const StoredLogEntry& entry) {
    return "[" + logTimestamp(entry.time) + "] " + levelString(entry.level) + " " + entry.subsystem + ":" +
           entry.category + " \u2014 " + entry.message;
}

WallTime DiagnosticLogExporter::windowStart(int hours) const {
    return env_.clock->now() - std::chrono::hours(hours);
}

std::string DiagnosticLogExporter::exportText(int hours) const {
    std::vector<std::string> lines{
        "# Pelmox diagnostic log export",
        "Generated: " + HistoryExportFormat::isoText(secondsSinceEpoch(env_.clock->now())),
        "App version: " + appVersionString(),
        "OS: " + env_.system.versionLine(),
        "Arch: " + env_.system.machine,
        "Window: last " + std::to_string(hours) + " h",
        "Subsystems: " + joinedText(collectedSubsystems(), ", "),
    };
    // An empty output still counts as a result and leads to the "no matching entries" note; the
    // fallback is taken just for a missing one.
    if (const auto output = logShowOutput(hours)) {
        appendLogToolBody(lines, *output, hours);
    } else {
        appendInProcessBody(lines, hours);
    }
    return joinedText(lines, "\n");
}

// Runs the tool and waits for it, up to the configured timeout. Each failure returns nullopt,
// which makes exportText() use the in-process log.
std::optional<std::string> DiagnosticLogExporter::logShowOutput(int hours) const {
    ProcessCommandRunner runner(env_.logToolOutputCap);
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(env_.logToolTimeout);
    const auto result = runner.run(env_.logTool,
                                   {"show", "--last", std::to_string(hours) + "h", "--info", "--style", "syslog",
                                    "--predicate", predicateForCLI()},
                                   timeout);
    // The checks go from the earliest failure to the latest, so the log names the actual cause: a
    // tool that did not start has no meaningful exit status.
    if (!result.started) {
        log_.error("log show spawn failed: {}", result.startFailure);
        return std::nullopt;
    }
    if (result.timedOut) {
        log_.error("log show timed out after {}s — falling back to the in-process log",
                   std::chrono::duration<double>(env_.logToolTimeout).count());
        return std::nullopt;
    }
    // A missing exit status also differs from 0 and so counts as a failure, logged as -1.
    if (result.exitStatus != 0) {
        log_.error("log show exited non-zero ({}) — falling back to the in-process log", result.exitStatus.value_or(-1));
        return std::nullopt;
    }
    std::string output = result.standardOutput;
    // Cuts back to just after the last newline: "ab\ncd" becomes "ab\n". Output without a newline
    // is dropped whole, leaving the note alone.
    if (result.outputTruncated) {
        // Keep whole lines: a cut inside a character would make the text invalid.
        output.erase(output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
        output += "# Log output truncated at " + std::to_string(env_.logToolOutputCap) + " bytes\n";
    }
    // Checked after the cut, so a character split at the cap does not cost the whole output.
    if (!isValidUTF8(output)) return std::nullopt;
    return output;
}

void DiagnosticLogExporter::appendLogToolBody(std::vector<std::string>& lines, const std::string& output,
                                              int hours) const {
    lines.push_back("Source: " + env_.logTool.string() + " show (cross-process log store, also before this launch)");
    lines.emplace_back();
    const std::string trimmed = trimmedWhitespaceAndNewlines(output);
    if (trimmed.empty()) {
        lines.push_back("# No matching log entries in the last " + std::to_string(hours) + " h.");
        return;
    }
    lines.push_back(trimmed);
    lines.emplace_back();
    // Approximate because a message that spans several lines is counted once for each non-empty
    // line.
    lines.push_back("# Total entries (approx — log show output lines): " + std::to_string(nonEmptyLineCount(trimmed)));
}

void DiagnosticLogExporter::appendInProcessBody(std::vector<std::string>& lines, int hours) const {
    lines.push_back(
        "Source: in-process log (this process only) — helper daemon and pre-relaunch entries NOT captured");
    lines.emplace_back();
    // Without a recorded log the report still has to be useful, so it gives the user a command
    // that selects the same subsystems and hours.
    if (!env_.inProcessLog) {
        lines.push_back("ERROR: in-process log unavailable — this process does not record one");
        lines.emplace_back();
        lines.push_back("Workaround: run `" + env_.logTool.filename().string() + " show --predicate '" +
                        predicateForCLI() + "' --last " + std::to_string(hours) + "h --info` in Terminal.");
        return;
    }
    LogQuery query;
    // The window is computed from the clock again here, so it ends slightly later than the
    // "Generated" time in the header.
    query.since = windowStart(hours);
    query.subsystems = collectedSubsystems();
    std::size_t count = 0;
    for (const auto& entry : env_.inProcessLog->entries(query)) {
        lines.push_back(format(entry));
        ++count;
    }
    lines.emplace_back();
    lines.push_back("# Total entries: " + std::to_string(count));
}

std::vector<CrashReport> DiagnosticLogExporter::collectCrashReports() const {
    CrashReportQuery query;
    query.folder = env_.crashFolder;
    query.prefixes = crashFilePrefixes();
    query.now = env_.clock->now();
    // Crash files have their own age limit; the hours passed to the export do not affect them.
    query.maxAgeDays = crashMaxAgeDays;
    query.maxFiles = crashMaxFiles;
    // The namespace is needed: the bare name would find this member function instead of the free
    // one.
    return pelmox::collectCrashReports(query);
}

std::string DiagnosticLogExporter::exportTextWithCrashes(int hours,
                                                         const std::optional<std::string>& userDescription) const {
    std::string report;
    // Trimmed first, so a missing description and one of blanks alike leave the section out.
    const std::string description = trimmedWhitespaceAndNewlines(userDescription.value_or(""));
    if (!description.empty()) {
        report += "# User description\n";
        report += description;
        report += "\n\n";
    }
    report += exportText(hours);
    const auto crashes = collectCrashReports();
    // The crash heading appears just when there is something to list below it.
    if (crashes.empty()) return report;
    report += "\n\n# Crash files (" + env_.crashFolder.string() + "/)\n";
    for (const auto& crash : crashes) {
        // The contents go between code fences, under a heading with the file name, so that each
        // report stays apart from the text around it.
        report += "\n## " + crash.url.filename().string() + "\n```\n" + crash.contents + "\n```\n";
    }
    return report;
}

DiagnosticStats DiagnosticLogExporter::recentStats(int hours) const {
    DiagnosticStats stats;
    // Counts come from this process's log, so they can be lower than what the exported text shows
    // from the log tool. Without such a log the error count keeps its default.
    if (env_.inProcessLog) {
        LogQuery query;
        query.since = windowStart(hours);
        query.minimumLevel = LogLevel::error;
        query.subsystems = collectedSubsystems();
        stats.errorEntries = static_cast<int>(env_.inProcessLog->entries(query).size());
    }
    stats.crashFiles = static_cast<int>(collectCrashReports().size());
    return stats;
}

}  // namespace pelmox
