#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/ApplicationInfo.h"
#include "Platform/Desktop/MailComposer.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Hardware/OperatingSystemDescription.h"
#include "Platform/Diagnostics/CrashReports.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// What the settings panel shows beside its diagnostics buttons.
struct DiagnosticStats {
    int errorEntries = 0;  // error and fault entries of the collected subsystems in the in-process log
    int crashFiles = 0;    // crash reports of the last seven days, at most five

    bool operator==(const DiagnosticStats&) const = default;
};

// How the support e-mail was handed over.
enum class SupportEmailOutcome { composed, mailtoFallback, noMailClient };

// Turns the recent log entries of the application, its battery-control components, the helper
// and the updater, plus the recent crash reports of these programs, into one plain-text report:
// for the pasteboard, a file the person picks, a private temporary file for a support e-mail,
// and two counts for the settings panel. Every report is built afresh.
//
// The log comes from the log tool (the log store of every process, also from before this launch)
// run with a 15 s limit; when the tool fails the report falls back to this process's in-process
// log and says so. Nothing here throws: failures are logged and folded into the result.
//
// Each operation runs on the caller's thread and blocks it while the log tool runs, except the
// e-mail and pasteboard operations, which belong on the main thread.
class DiagnosticLogExporter {
public:
    struct Environment {
        std::filesystem::path logTool;                     // absolute path of the log tool
        std::shared_ptr<InProcessLogStore> inProcessLog;   // none: unavailable
        std::filesystem::path crashFolder;
        std::filesystem::path supportFolder;               // private folder for temporary reports
        std::shared_ptr<Clock> clock;
        ApplicationInfo info;
        OperatingSystemDescription system;
        std::shared_ptr<Pasteboard> pasteboard;
        std::shared_ptr<MailComposer> mail;                // none: no compose service
        std::shared_ptr<UrlOpener> urls;
        Duration logToolTimeout = std::chrono::seconds(15);
        // The log tool's output held in memory; the rest is dropped with a note.
        std::size_t logToolOutputCap = 16u << 20;
        std::string supportAddress = "support@pelmox.app";
    };

    static const std::vector<std::string>& collectedSubsystems();
    static const std::vector<std::string>& crashFilePrefixes();
    static constexpr int crashMaxAgeDays = 7;
    static constexpr std::size_t crashMaxFiles = 5;

    explicit DiagnosticLogExporter(Environment environment);

    // The log report of the last `hours`.
    std::string exportText(int hours) const;
    // The person's description, the log report and the crash reports.
    std::string exportTextWithCrashes(int hours, const std::optional<std::string>& userDescription) const;
    DiagnosticStats recentStats(int hours) const;
    // Writes exportTextWithCrashes to `file` atomically (mode 0600); true when written.
    bool writeToFile(const std::filesystem::path& file, int hours,
                     const std::optional<std::string>& userDescription) const;
    // Writes exportTextWithCrashes to a new file "pelmox-diagnostics-<time>.txt" in the support
    // folder (created 0700; the file O_EXCL, 0600); no value on failure. Never deletes it.
    std::optional<std::filesystem::path> writeTempSupportBundle(int hours,
                                                                const std::optional<std::string>& userDescription) const;
    // A message to the support address through the compose service, else a mailto link with the
    // attachment's text on the pasteboard. Main thread.
    SupportEmailOutcome presentSupportEmail(const std::optional<std::string>& userDescription,
                                            const std::optional<std::filesystem::path>& attachment) const;
    // exportText on the pasteboard; returns its UTF-8 byte count. Main thread.
    std::size_t copyToPasteboard(int hours) const;

    // "0.1.0 (1)"; "unknown" for a missing part.
    std::string appVersionString() const;
    std::string supportEmailBody(const std::optional<std::string>& userDescription) const;
    // subsystem == "a" OR subsystem == "b" …
    static std::string predicateForCLI();
    static std::string levelString(LogLevel level);
    static std::string format(const StoredLogEntry& entry);

private:
    std::optional<std::string> logShowOutput(int hours) const;
    void appendLogToolBody(std::vector<std::string>& lines, const std::string& output, int hours) const;
    void appendInProcessBody(std::vector<std::string>& lines, int hours) const;
    std::vector<CrashReport> collectCrashReports() const;
    WallTime windowStart(int hours) const;

    Logger log_{"com.pelmox.app", "DiagnosticLogExporter"};
    Environment env_;
};

}  // namespace pelmox
