/*
 * Runs DiagnosticLogExporter against a temporary folder, a virtual clock and shell scripts that
 * stand in for the log tool. The report text comes from that tool or, when it fails, from the
 * in-process log; the other tests follow the same text to a file, the pasteboard or a support
 * mail. A test first adjusts the shared `env` and then calls exporter(), which builds a new
 * exporter from it. Recording fakes keep what was mailed or opened so that the tests can inspect
 * it afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/Desktop/SimulatedPasteboard.h"
#include "Services/Lifecycle/DiagnosticLogExporter.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps the drafts instead of sending them. Setting `available` to false makes canCompose refuse,
// which pushes the exporter to its mail link.
class RecordingMail final : public MailComposer {
public:
    bool canCompose(const MailDraft&) const override { return available; }
    bool compose(const MailDraft& draft) override {
        drafts.push_back(draft);
        return true;
    }
    bool available = true;
    std::vector<MailDraft> drafts;
};

// Records a link even when `opens` is false, so a refused attempt is visible too.
class RecordingUrls final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return opens;
    }
    bool opens = true;
    std::vector<std::string> opened;
};

// Must match the exporter's own filter character for character: it is compared with the argument
// the log tool receives and with the command quoted in the workaround text. The report header
// names the same five subsystems in the same order.
constexpr const char* predicate =
    "subsystem == \"com.pelmox.app\" OR subsystem == \"com.pelmox.app.batterycontrol\" OR "
    "subsystem == \"com.pelmox.app.chargelimit\" OR subsystem == \"com.pelmox.app.helper\" OR "
    "subsystem == \"com.pelmox.updater\"";

// Fills `env` with fixed version, system and address values, so that whole reports can be compared
// as text. The fakes are shared pointers: the exporter works on the very objects that the test
// inspects.
class DiagnosticLogExporterTest : public ::testing::Test {
protected:
    DiagnosticLogExporterTest() {
        ApplicationInfo info;
        info.shortVersion = "1.2.3";
        info.bundleVersion = "45";
        OperatingSystemDescription system;
        system.kernelName = "Linux";
        system.kernelRelease = "6.1.0";
        system.machine = "aarch64";
        system.name = "Debian GNU/Linux";
        system.versionID = "12.4";
        system.prettyName = "Debian GNU/Linux 12 (bookworm)";
        // No script exists here until a test calls logTool(); without one, starting the tool fails
        // and the in-process log is used.
        env.logTool = dir / "bin" / "pelmox-log";
        env.inProcessLog = inProcess;
        // Neither this folder nor the support folder is created here, so a test begins without
        // crash reports unless it writes some.
        env.crashFolder = dir / "crashes";
        env.supportFolder = dir / "state" / "diagnostics";
        env.clock = clock;
        env.info = info;
        env.system = system;
        env.pasteboard = pasteboard;
        env.mail = mail;
        env.urls = urls;
        env.supportAddress = "support@example.org";
    }

    // A log tool that records its arguments and then runs `body`.
    void logTool(const std::string& body) {
        // printf repeats its format for every argument, which gives one argument per line. The
        // file is overwritten at each run and so holds the arguments of the latest call.
        test::writeScript(env.logTool, "printf '%s\\n' \"$@\" > '" + (dir / "arguments").string() + "'\n" + body);
    }
    // Copies the current `env`, so a change made between two calls shows in the second exporter.
    DiagnosticLogExporter exporter() const { return DiagnosticLogExporter(env); }

    void logInProcess(LogLevel level, const std::string& subsystem, const std::string& message, Duration age = 0s) {
        // `age` counts back from the virtual clock, not from real time.
        LogEntry entry{clock->now() - age, level, subsystem, "Test", message, message};
        inProcess->write(entry);
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<InProcessLogStore> inProcess = std::make_shared<InProcessLogStore>();
    std::shared_ptr<SimulatedPasteboard> pasteboard = std::make_shared<SimulatedPasteboard>();
    std::shared_ptr<RecordingMail> mail = std::make_shared<RecordingMail>();
    std::shared_ptr<RecordingUrls> urls = std::make_shared<RecordingUrls>();
    DiagnosticLogExporter::Environment env;
};

TEST_F(DiagnosticLogExporterTest, ReportCarriesTheHeaderAndTheLogToolsOutput) {
    // Four output lines, two of them blank. The report keeps the inner blank line and the
    // indentation but drops the trailing newlines, and its total counts the two lines with text.
    logTool("printf 'first line\\n\\n  second line\\n\\n'");
    const std::string report = exporter().exportText(24);
    const std::string header =
        "# Pelmox diagnostic log export\n"
        "Generated: 2026-01-01T00:00:00Z\n"
        "App version: 1.2.3 (45)\n"
        "OS: Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)\n"
        "Arch: aarch64\n"
        "Window: last 24 h\n"
        "Subsystems: com.pelmox.app, com.pelmox.app.batterycontrol, com.pelmox.app.chargelimit, "
        "com.pelmox.app.helper, com.pelmox.updater\n";
    EXPECT_EQ(report,
              header + "Source: " + env.logTool.string() + " show (cross-process log store, also before this launch)\n\n" +
                  "first line\n\n  second line\n\n# Total entries (approx — log show output lines): 2");
    // One argument per line: the predicate arrives as a single argument despite its spaces and
    // quotes.
    EXPECT_EQ(readWholeFile(dir / "arguments"),
              std::string("show\n--last\n24h\n--info\n--style\nsyslog\n--predicate\n") + predicate + "\n");
}

TEST_F(DiagnosticLogExporterTest, EmptyOutputSaysNothingMatched) {
    // Output made only of white space is treated as empty.
    logTool("printf ' \\n\\t\\n'");
    const std::string report = exporter().exportText(24);
    EXPECT_TRUE(report.ends_with(" show (cross-process log store, also before this launch)\n\n"
                                 "# No matching log entries in the last 24 h."))
        << report;
    EXPECT_EQ(report.find("# Total entries"), std::string::npos);
}

TEST_F(DiagnosticLogExporterTest, AFailingLogToolFallsBackToTheInProcessLog) {
    // `logged` is the error text expected in the log, or null where the fallback happens without a
    // logged error.
    struct Case {
        const char* name;
        std::string body;  // empty: no tool at all
        const char* logged;
    };
    // In the "hang" case `exec` replaces the shell with sleep, so the process that the exporter
    // started is the one that hangs.
    const Case cases[] = {
        {"exit 1", "echo partial; exit 1", "log show exited non-zero (1)"},
        {"invalid UTF-8", "printf 'bad \\303\\050\\n'", nullptr},
        {"hang", "echo started; exec sleep 30", "log show timed out after 0.3s"},
        {"no tool", "", "log show spawn failed"},
    };
    // Far below the 30 s sleep; it also appears in the expected message as 0.3s.
    env.logToolTimeout = 300ms;
    logInProcess(LogLevel::error, "com.pelmox.app", "kept error", 1h);
    logInProcess(LogLevel::info, "com.other", "other subsystem");
    // One hour outside the 24-hour window, so only the entry one hour old remains for the report.
    logInProcess(LogLevel::info, "com.pelmox.app.helper", "too old", 25h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the script of the previous case, so that the last case really has no tool.
        fs::remove(env.logTool);
        if (!c.body.empty()) logTool(c.body);
        LogCapture capture;
        const std::string report = exporter().exportText(24);
        // The entry is one hour older than the virtual midnight of 2026-01-01, hence 23:00 on the
        // day before. The total is 1 because the foreign subsystem and the old entry are left out.
        EXPECT_NE(report.find("Source: in-process log (this process only) — helper daemon and pre-relaunch entries NOT "
                              "captured\n\n[2025-12-31T23:00:00.000Z] [E] com.pelmox.app:Test — kept error\n\n"
                              "# Total entries: 1"),
                  std::string::npos)
            << report;
        // What a failing tool printed before it stopped is discarded and not mixed with the
        // fallback.
        EXPECT_EQ(report.find("partial"), std::string::npos);
        EXPECT_EQ(capture.count(LogLevel::error, "log show"), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(capture.count(LogLevel::error, c.logged), 1u);
        }
    }
}

TEST_F(DiagnosticLogExporterTest, WithoutAnInProcessLogTheReportSaysHowToReadTheLog) {
    env.inProcessLog = nullptr;
    const std::string report = exporter().exportText(24);
    EXPECT_NE(report.find("ERROR: in-process log unavailable"), std::string::npos);
    EXPECT_TRUE(report.ends_with(std::string("Workaround: run `pelmox-log show --predicate '") + predicate +
                                 "' --last 24h --info` in Terminal."))
        << report;
}

TEST_F(DiagnosticLogExporterTest, OutputBeyondTheCapIsCutAtALineWithANote) {
    // The script prints 3290 bytes. Entries 0 to 62 take 10 × 15 + 53 × 16 = 998 bytes, so the cap
    // of 1000 falls inside entry 63.
    env.logToolOutputCap = 1000;
    logTool("i=0; while [ $i -lt 200 ]; do echo \"entry number $i\"; i=$((i+1)); done");
    const std::string report = exporter().exportText(24);
    EXPECT_NE(report.find("entry number 0\n"), std::string::npos);
    EXPECT_EQ(report.find("entry number 199"), std::string::npos);
    EXPECT_NE(report.find("\n# Log output truncated at 1000 bytes\n"), std::string::npos) << report;
}

TEST_F(DiagnosticLogExporterTest, FullReportAddsTheDescriptionAndTheCrashReports) {
    logTool("echo entry");
    // A description of white space only counts as none, and the crash folder does not exist yet.
    EXPECT_EQ(exporter().exportTextWithCrashes(24, " \n\t "), exporter().exportText(24))
        << "no description and no crash section";

    test::writeFile(env.crashFolder / "Pelmox-2026-01-01.ips", "crash text");
    // The file was written in real time; its date must be moved to the virtual clock to fall
    // within the last week.
    fs::last_write_time(env.crashFolder / "Pelmox-2026-01-01.ips",
                        std::chrono::file_clock::from_sys(clock->now() - 1h));
    const std::string report = exporter().exportTextWithCrashes(24, "  It stopped charging.\n");
    // The description is trimmed at both ends before it is placed above the report.
    EXPECT_TRUE(report.starts_with("# User description\nIt stopped charging.\n\n# Pelmox diagnostic log export\n"));
    EXPECT_TRUE(report.ends_with("# Total entries (approx — log show output lines): 1\n\n# Crash files (" +
                                 env.crashFolder.string() +
                                 "/)\n\n## Pelmox-2026-01-01.ips\n```\ncrash text\n```\n"))
        << report;
}

TEST_F(DiagnosticLogExporterTest, StatsCountInProcessErrorsOfTheWindowAndAWeekOfCrashes) {
    logInProcess(LogLevel::error, "com.pelmox.app", "error");
    logInProcess(LogLevel::fault, "com.pelmox.app.helper", "fault", 30min);
    logInProcess(LogLevel::warning, "com.pelmox.app", "warning");
    logInProcess(LogLevel::error, "com.other", "not ours");
    logInProcess(LogLevel::error, "com.pelmox.app", "outside the window", 2h);
    for (int day = 0; day < 7; ++day) {
        const fs::path file = env.crashFolder / ("PelmoxHelper-" + std::to_string(day) + ".crash");
        test::writeFile(file, "crash");
        // Ages run from 1 to 145 hours, so all seven files are less than a week old.
        fs::last_write_time(file, std::chrono::file_clock::from_sys(clock->now() - std::chrono::hours(24 * day + 1)));
    }
    // Two errors: the error and the fault of the last hour in our subsystems. Five crashes,
    // because the count stops at the cap although seven files match.
    EXPECT_EQ(exporter().recentStats(1), (DiagnosticStats{2, 5}));
    env.inProcessLog = nullptr;
    // Without an in-process log the errors count as 0, and the crashes are still counted.
    EXPECT_EQ(exporter().recentStats(1), (DiagnosticStats{0, 5}));
}

TEST_F(DiagnosticLogExporterTest, SavedReportsArePrivateAndNeverFollowALink) {
    logTool("echo entry");
    const fs::path saved = dir / "picked" / "report.txt";
    fs::create_directories(saved.parent_path());
    EXPECT_TRUE(exporter().writeToFile(saved, 24, "why"));
    EXPECT_TRUE(readWholeFile(saved)->starts_with("# User description\nwhy\n\n"));
    // A missing target folder makes the save fail; it is not created.
    EXPECT_FALSE(exporter().writeToFile(dir / "missing" / "report.txt", 24, std::nullopt));

    // The temporary copy: a private folder, a new file each time, none at a planted link.
    fs::create_directories(env.supportFolder);
    test::writeFile(dir / "victim", "untouched");
    // Takes the first name that the exporter would choose. Writing through the link would change
    // the victim file.
    fs::create_symlink(dir / "victim", env.supportFolder / "pelmox-diagnostics-2026-01-01T00-00-00Z.txt");
    const auto first = exporter().writeTempSupportBundle(24, std::nullopt);
    const auto second = exporter().writeTempSupportBundle(24, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The first name is taken by the link, so the first bundle gets the suffix -2, and the second
    // must find yet another name.
    EXPECT_EQ(first->filename(), "pelmox-diagnostics-2026-01-01T00-00-00Z-2.txt");
    EXPECT_EQ(first->filename().string().find(':'), std::string::npos);
    EXPECT_EQ(readWholeFile(dir / "victim"), "untouched");
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(env.supportFolder.c_str(), &info), 0);
    // The folder already existed with default permissions, so the exporter has to narrow an
    // existing folder too.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Equal to the letter, including the "Generated" line, because the virtual clock was not
    // advanced in between.
    EXPECT_EQ(readWholeFile(*first), exporter().exportTextWithCrashes(24, std::nullopt));
}

TEST_F(DiagnosticLogExporterTest, SupportEmailUsesTheComposerElseAMailLinkWithTheReportOnThePasteboard) {
    test::writeFile(dir / "report.txt", "the report");
    EXPECT_EQ(exporter().presentSupportEmail("  Help  ", dir / "report.txt"), SupportEmailOutcome::composed);
    ASSERT_EQ(mail->drafts.size(), 1u);
    const MailDraft& draft = mail->drafts[0];
    EXPECT_EQ(draft.recipients, std::vector<std::string>{"support@example.org"});
    EXPECT_EQ(draft.subject, "Pelmox diagnostic report — v1.2.3 (45)");
    EXPECT_EQ(draft.body,
              "Help\n\n——\nPelmox 1.2.3 (45) · Debian GNU/Linux 12.4 · aarch64\n"
              "Diagnostic logs and any recent crash reports are attached.");
    EXPECT_EQ(draft.attachments, std::vector<fs::path>{dir / "report.txt"});
    // The composer carries the report as an attachment, so the pasteboard is left alone.
    EXPECT_FALSE(pasteboard->string());

    mail->available = false;
    EXPECT_EQ(exporter().presentSupportEmail(" ", dir / "report.txt"), SupportEmailOutcome::mailtoFallback);
    // A mail link cannot carry the file, so its contents go to the pasteboard and the body asks
    // the person to paste them.
    EXPECT_EQ(pasteboard->string(), "the report");
    ASSERT_EQ(urls->opened.size(), 1u);
    // The UTF-8 bytes are percent-encoded one by one: the dash becomes %E2%80%94, the middle dot
    // %C2%B7 and a line break %0A. The blank description adds nothing before the rule.
    EXPECT_EQ(urls->opened[0],
              "mailto:support@example.org?subject=Pelmox%20diagnostic%20report%20%E2%80%94%20v1.2.3%20%2845%29"
              "&body=%E2%80%94%E2%80%94%0APelmox%201.2.3%20%2845%29%20%C2%B7%20Debian%20GNU%2FLinux%2012.4%20%C2%B7%20"
              "aarch64%0ADiagnostic%20logs%20and%20any%20recent%20crash%20reports%20are%20attached.%0A%0A"
              "%5BPaste%20the%20diagnostic%20report%20from%20your%20clipboard%20below%20this%20line%5D%0A");

    // No attachment: the pasteboard stays as it was; nothing opens: no mail client.
    pasteboard->clearContents();
    urls->opens = false;
    EXPECT_EQ(exporter().presentSupportEmail(std::nullopt, std::nullopt), SupportEmailOutcome::noMailClient);
    EXPECT_FALSE(pasteboard->string());
    EXPECT_EQ(pasteboard->clears(), 2) << "only the fallback above and this test cleared it";
}

TEST_F(DiagnosticLogExporterTest, CopyPutsTheLogReportOnThePasteboard) {
    logTool("echo entry");
    const std::size_t bytes = exporter().copyToPasteboard(24);
    ASSERT_TRUE(pasteboard->string());
    // The result is a size in bytes, not characters; the dash in the report's last line alone
    // takes three.
    EXPECT_EQ(bytes, pasteboard->string()->size());
    EXPECT_EQ(*pasteboard->string(), exporter().exportText(24));
}

}  // namespace
}  // namespace pelmox
