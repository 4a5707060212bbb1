#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/Paths.h"
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/HeldDatabaseLock.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) for the program to write its start-up line.
::testing::AssertionResult waitForLog(const std::filesystem::path& logFile, const std::string& fragment) {
    return test::eventually(
               [&] {
                   auto text = readWholeFile(logFile);
                   return text && text->find(fragment) != std::string::npos;
               },
               20s)
           << ", waiting for \"" << fragment << "\" in the log";
}

std::size_t occurrences(const std::filesystem::path& logFile, const std::string& fragment) {
    const auto text = readWholeFile(logFile).value_or("");
    std::size_t count = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

// Waits (bounded) until the program has logged `fragment` at least `wanted` times.
::testing::AssertionResult waitForLogCount(const std::filesystem::path& logFile, const std::string& fragment,
                                           std::size_t wanted) {
    return test::eventually([&] { return occurrences(logFile, fragment) >= wanted; }, 30s)
           << ", waiting for \"" << fragment << "\" logged " << wanted << " times";
}

// The defaults file of a run in `home`.
std::filesystem::path defaultsFile(const test::TempDir& home) { return home / ".config/Pelmox/defaults.json"; }

// Writes the defaults a run in `home` starts with; false when that failed.
bool writeDefaults(const test::TempDir& home, const std::string& json) {
    return !ensurePrivateDirectory(defaultsFile(home).parent_path(), 0700) &&
           !writeFileAtomically(defaultsFile(home), json, 0600);
}

bool defaultsHold(const test::TempDir& home, const std::string& key) {
    return readWholeFile(defaultsFile(home)).value_or("").find(key) != std::string::npos;
}

// The open session a killed run left in its defaults (seconds since 2001): a 40-minute discharge
// that ended half a day before 2024-01-01.
constexpr char kCheckpointedSession[] = R"("PowerMonitor.openSessionCheckpoint": {
    "id": "6F9619FF-8B86-4011-B42D-00C04FC964FF", "startTime": 725760000,
    "endTime": 725762400, "startPct": 90, "endPct": 70, "isCharging": false,
    "avgWattage": 9, "totalWh": 6, "mode": "battery", "collectedDuration": 2400,
    "missingDuration": 0, "quality": "measured", "confidence": 1})";

std::int64_t rowCount(const std::filesystem::path& database, const std::string& table) {
    sqlite3* db = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);  // the running program writes to it meanwhile
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// SIGHUP comes when the terminal Pelmox was started from closes: it ends like SIGTERM.
TEST(PelmoxProgramTest, RunsUntilTerminatedAndExitsCleanly) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        test::TempDir home;
        // No display: the program picks the offscreen platform itself.
        test::ChildProcess pelmox(
            PELMOX_BINARY, {},
            {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
             "XDG_STATE_HOME=", "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=",
             "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
        const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
        ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
        EXPECT_TRUE(waitForLog(logFile, "User interface headless on the offscreen platform"));
        EXPECT_TRUE(pelmox.isRunning());
        pelmox.signal(signalNumber);
        EXPECT_EQ(pelmox.waitForExit(20s), 0);
        EXPECT_TRUE(waitForLog(logFile, "Pelmox stopping"));
        EXPECT_TRUE(std::filesystem::exists(home / ".config/Pelmox/defaults.json"));
    }
}

// A build without a release signing key leaves the updater dormant, and a program run from the
// build tree is not in an install root, so no autostart entry is written for it.
TEST(PelmoxProgramTest, StartsItsApplicationServicesWithoutTouchingTheLoginItems) {
    test::TempDir home;
    test::ChildProcess pelmox(PELMOX_BINARY, {},
                              {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                               "XDG_STATE_HOME=", "XDG_RUNTIME_DIR=" + (home / "run").string()});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    EXPECT_TRUE(waitForLog(logFile, "updater dormant"));
    EXPECT_TRUE(waitForLog(logFile, "launch at login not registered: Install Pelmox (make install)"));
    EXPECT_FALSE(std::filesystem::exists(home / ".config/autostart"));
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);

    // The log tool beside the program, which the diagnostic report runs, reads this run's log.
    const auto logTool = std::filesystem::path(PELMOX_BINARY).parent_path() / "pelmox-log";
    test::ChildProcess show("/bin/sh", {"-c", "\"$0\" show --info > \"$1\"", logTool.string(), (home / "shown").string()},
                            {"HOME=" + home.path().string(), "XDG_STATE_HOME="});
    EXPECT_EQ(show.waitForExit(20s), 0);
    EXPECT_NE(readWholeFile(home / "shown").value_or("").find("com.pelmox.app[App] <Notice>: Pelmox started"),
              std::string::npos);
}

// The idle polling interval comes from the stored settings record ("idlePollingInterval" of
// "PelmoxSettings" in defaults.json), so a settings file written before the start makes the
// program poll every second. The first reading is stored at once, later ones every 30 s.
// Processes are sampled every second too, and their energy is flushed into the history on quit,
// with the package power of the readings, at least as the "Other" row (the first scan names no
// process).
TEST(PelmoxProgramTest, RecordsReadingsOfTheSimulatedMacInTheHistoryFile) {
    test::TempDir home;
    ASSERT_TRUE(writeDefaults(home, R"({"PelmoxSettings": "{\"idlePollingInterval\": 1, )"
                                    R"(\"processEnergySamplingInterval\": 1}"})"));
    test::ChildProcess pelmox(
        PELMOX_BINARY, {},
        {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
         "XDG_RUNTIME_DIR=" + (home / "run").string(), "PELMOX_LOG_LEVEL=debug"});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLogCount(logFile, "power state: ", 4)) << "a state delivered every second";
    EXPECT_GE(occurrences(logFile, "display state: "), 1u) << "the view model got the readings";
    pelmox.signal(SIGTERM);
    ASSERT_EQ(pelmox.waitForExit(20s), 0);

    const auto database = home / ".local/share/Pelmox/pelmox.db";
    EXPECT_GE(rowCount(database, "power_samples"), 1);
    EXPECT_EQ(rowCount(database, "capacity_log"), 1) << "the first reading of a run";
    EXPECT_EQ(rowCount(database, "battery_epoch"), 1)
        << "the serial confirmed by the second reading";
    EXPECT_GE(rowCount(database, "process_energy"), 1);
    EXPECT_TRUE(std::filesystem::exists(home / "run/pelmox-sim/machine.json"))
        << "the simulated Mac";
}

// The system's own limit and other charge limiters come from the simulated Mac: a preference
// and an installed application in the workspace of its machine file. The charge gate (a held
// charge in its SMC key store) is read only while a view shows it, and none is on screen here.
TEST(PelmoxProgramTest, ObservesTheSystemsChargeControlOnTheSimulatedMac) {
    test::TempDir home;
    const auto simDir = home / "run/pelmox-sim";
    {
        auto mac = SimulatedMac::open(simDir, Clock::system());
        SimulatedWorkspaceReader(mac).update([](SimulatedWorkspace& workspace) {
            workspace.applications["software.micropixels.BatFi"] = "/Applications/BatFi.app";
            workspace.preferences["com.apple.batteryui.charging.mac"] =
                PropertyDictionary{{"com.apple.batteryui.charging.mac.limit", 85}};
        });
    }
    ASSERT_EQ(SimulatedSmcStore::update(simDir, SmcKeySet::newer,
                                        [](SimulatedSmcStore& store) {
                                            store.setKey("CHTE", {"ui32", {1, 0, 0, 0}});
                                            return true;
                                        }),
              std::nullopt);
    test::ChildProcess pelmox(
        PELMOX_BINARY, {},
        {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
         "XDG_RUNTIME_DIR=" + (home / "run").string()});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    EXPECT_TRUE(waitForLog(logFile, "system charge limit: inferred(85)"));
    EXPECT_TRUE(waitForLog(logFile, "other charge limiters: BatFi, system charge limit"));
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    EXPECT_TRUE(waitForLog(logFile, "charge gate: unknown")) << "the gate's states are logged";
    // A gate watched at launch is read at once, long before the run ends: the whole run's log,
    // complete once the program has quit, never says the held charge.
    pelmox.signal(SIGTERM);
    ASSERT_EQ(pelmox.waitForExit(20s), 0);
    EXPECT_EQ(occurrences(logFile, "charge gate: paused"), 0u);
}

// The rule engines run on the simulated Mac: a place rule fires at launch when the Mac already
// is inside the place, and a heat rule alerts at the first reading while charging.
TEST(PelmoxProgramTest, RunsTheRuleEnginesOnTheSimulatedCalendarAndLocation) {
    test::TempDir home;
    const nlohmann::json settings = {
        {"smartTopOffRules",
         {{{"type", "geofence"}, {"id", "0F1E2D3C-4B5A-4697-8877-665544332211"}, {"latitude", 52.52},
           {"longitude", 13.405}, {"radiusMeters", 200.0}, {"label", "Office"}}}},
        {"lowPowerRules",
         {{{"id", "1F1E2D3C-4B5A-4697-8877-665544332211"}, {"kind", "batteryHot"}, {"enabled", true},
           {"thresholdPercent", 30}, {"temperatureThresholdC", 38.0}, {"bundleID", ""}, {"displayName", ""}}}},
        {"heatProtectionThresholdC", 20}};
    const nlohmann::json defaults = {{"PelmoxSettings", settings.dump()}};
    ASSERT_TRUE(writeDefaults(home, defaults.dump()));
    const auto simDir = home / "run/pelmox-sim";
    ASSERT_EQ(ensurePrivateDirectory(simDir, 0700), std::nullopt);
    ASSERT_EQ(writeFileAtomically(simDir / SimulatedLocationMonitoring::fileName,
                                  R"({"authorization": "authorizedAlways", "latitude": 52.5201, "longitude": 13.405})",
                                  0600),
              std::nullopt);
    test::ChildProcess pelmox(
        PELMOX_BINARY, {},
        {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
         "XDG_RUNTIME_DIR=" + (home / "run").string()});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    EXPECT_TRUE(waitForLog(logFile, "top-off rule fired: Geofence: Office"));
    EXPECT_TRUE(waitForLog(logFile, "while charging"));
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
}

// A run that was killed left its open session checkpointed in the defaults: the next start
// stores it, ending at the checkpoint, and removes the checkpoint.
TEST(PelmoxProgramTest, StoresTheSessionThatAKilledRunCheckpointed) {
    test::TempDir home;
    ASSERT_TRUE(writeDefaults(home, std::string("{") + kCheckpointedSession + "}"));
    test::ChildProcess pelmox(
        PELMOX_BINARY, {},
        {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
         "XDG_RUNTIME_DIR=" + (home / "run").string()});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    ASSERT_TRUE(waitForLog(logFile, "storing the open session of a run that did not stop cleanly"));
    pelmox.signal(SIGTERM);
    ASSERT_EQ(pelmox.waitForExit(20s), 0);

    const auto database = home / ".local/share/Pelmox/pelmox.db";
    EXPECT_EQ(rowCount(database, "sessions WHERE id = '6F9619FF-8B86-4011-B42D-00C04FC964FF' "
                                 "AND end_time - start_time = 2400"),
              1);
    EXPECT_FALSE(defaultsHold(home, "openSessionCheckpoint"));
}

// The environment of a run in `home` without a display.
std::vector<std::string> headlessRunIn(const test::TempDir& home) {
    return {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
            "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
            "PELMOX_LOG_LEVEL=debug"};
}

// The "launch step: " messages of the log, in order.
std::vector<std::string> launchTrace(const std::filesystem::path& logFile) {
    std::vector<std::string> steps;
    std::istringstream lines(readWholeFile(logFile).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object() || !entry.contains("message") || !entry["message"].is_string()) continue;
        const std::string message = entry["message"];
        if (message.starts_with("launch step: ")) steps.push_back(message.substr(13));
    }
    return steps;
}

// The application's launch steps in their fixed order. The notification responses are not a
// step yet: no notification of the simulated Mac can be answered.
TEST(PelmoxProgramTest, LaunchRunsItsStepsInTheirOrder) {
    test::TempDir home;
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "launch step: welcome popup"));
    const std::vector<std::string> expected = {
        "Apple silicon gate",
        "single instance",
        "settings saving",
        "Mac model warm-up",
        "menu bar and Dock visibility",
        "view model",
        "history database and power monitor",
        "charge gate reader",
        "conflict detector",
        "helper manager",
        "force discharge follows the helper",
        "charge limit inferrer",
        "status item",
        "calibration detector",
        "dashboard window controller",
        "visibility follows the settings",
        "sandbox and developer mode",
        "calendar service",
        "carbon footprint service",
        "MCP server",
        "habit grade service",
        "low-power rules reach the helper",
        "top-off rules",
        "navigation requests",
        "notification delegate",
        "helper auto-enable",
        "history pruning and maintenance timer",
        "database corruption alert",
        "reading sink",
        "sleep, wake and focus observers",
        "power monitor start and polling state",
        "history preload",
        "launch at login",
        "onboarding marked complete",
        "dashboard at launch",
        "within a person's reach",
        "software update bootstrap",
        "welcome popup",
    };
    EXPECT_EQ(launchTrace(logFile), expected);
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
}

// A second copy asks the running one to come to the front and quits before it opens anything;
// the terminal it was started from is told so, and of nothing else.
TEST(PelmoxProgramTest, ASecondCopyRaisesTheFirstAndQuits) {
    test::TempDir home;
    const auto firstOutput = home / "first.out";
    test::ChildProcess first(PELMOX_BINARY, {}, headlessRunIn(home), {firstOutput, {}});
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    EXPECT_TRUE(readWholeFile(firstOutput).value_or("").starts_with("Pelmox ")) << "the start line";

    const auto secondOutput = home / "second.out";
    test::ChildProcess second(PELMOX_BINARY, {}, headlessRunIn(home), {secondOutput, {}});
    EXPECT_EQ(second.waitForExit(20s), 0);
    EXPECT_EQ(readWholeFile(secondOutput), "Pelmox already runs; it was asked to come to the front.\n");
    EXPECT_TRUE(waitForLog(logFile, "another copy asked this one to come to the front"));
    EXPECT_TRUE(waitForLog(logFile, "dashboard window built")) << "the reopen shows the dashboard";
    EXPECT_EQ(occurrences(logFile, "Pelmox already runs; it was asked to come to the front"), 1u);
    EXPECT_EQ(occurrences(logFile, "launch step: single instance"), 2u);
    EXPECT_EQ(occurrences(logFile, "launch step: history database and power monitor"), 1u);
    EXPECT_TRUE(first.isRunning());
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(20s), 0);
}

// The store finds its file unreadable while it opens, before launch subscribes to its signal;
// launch still reports it, once.
TEST(PelmoxProgramTest, AHistoryFileFoundUnreadableAtLaunchIsReportedOnce) {
    test::TempDir home;
    const auto dataDir = home / ".local/share/Pelmox";
    std::filesystem::create_directories(dataDir);
    ASSERT_EQ(writeFileAtomically(dataDir / "pelmox.db", std::string(8192, 'x'), 0600), std::nullopt);
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "alert: Pelmox's history database is unreadable"));
    ASSERT_TRUE(waitForLog(logFile, "User interface headless"));
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
    EXPECT_EQ(occurrences(logFile, "alert: Pelmox's history database is unreadable"), 1u);
}

// Another program holds the history file when Pelmox starts: launch does not wait for it, the
// session that a killed run checkpointed stays in the defaults, and once the lock is gone the
// history records again (here the open session and the process energy stored at quit). The
// next start finds that session stored and only then drops its copy.
TEST(PelmoxProgramTest, ALockOnTheHistoryAtLaunchOnlyDelaysRecording) {
    test::TempDir home;
    ASSERT_TRUE(writeDefaults(home, std::string("{") + kCheckpointedSession +
                                        R"(, "PelmoxSettings": "{\"idlePollingInterval\": 1, )"
                                        R"(\"processEnergySamplingInterval\": 1}"})"));
    Paths paths;
    paths.dataHome = home / ".local/share";
    { const PelmoxDatabase history(paths); }  // the file exists, as after any run
    const auto database = paths.databaseFile();
    auto lock = std::make_unique<test::HeldDatabaseLock>(database);
    ASSERT_TRUE(lock->held());

    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    {
        test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
        ASSERT_TRUE(waitForLog(logFile, "Pelmox started")) << "launch did not wait for the lock";
        EXPECT_EQ(occurrences(logFile, "history file is locked by another process"), 1u);
        ASSERT_TRUE(waitForLog(logFile, "storing the open session of a run that did not stop cleanly"));
        ASSERT_TRUE(waitForLogCount(logFile, "power state: ", 3));
        EXPECT_TRUE(defaultsHold(home, "openSessionCheckpoint")) << "kept while the history cannot take the session";
        lock.reset();
        pelmox.signal(SIGTERM);
        ASSERT_EQ(pelmox.waitForExit(20s), 0);
    }
    EXPECT_EQ(occurrences(logFile, "history file free again"), 1u);
    EXPECT_EQ(rowCount(database, "sessions WHERE id = '6F9619FF-8B86-4011-B42D-00C04FC964FF'"), 1);
    EXPECT_GE(rowCount(database, "process_energy"), 1);

    // The copy went at that quit when the history's answer still reached the monitor; else the
    // next start finds the session stored and drops it.
    test::ChildProcess next(PELMOX_BINARY, {}, headlessRunIn(home));
    ASSERT_TRUE(waitForLogCount(logFile, "Pelmox started", 2)) << "the second start, not the first one's line";
    // Either way the copy goes while it runs; whether it went is checked after its quit.
    (void)test::eventually([&] { return !defaultsHold(home, "openSessionCheckpoint"); }, 20s);
    next.signal(SIGTERM);
    ASSERT_EQ(next.waitForExit(20s), 0);
    EXPECT_FALSE(defaultsHold(home, "openSessionCheckpoint"));
    EXPECT_EQ(rowCount(database, "sessions WHERE id = '6F9619FF-8B86-4011-B42D-00C04FC964FF'"), 1);
}

// A pipe put in the place of the machine file is not opened for a read that would wait for a
// writer: it is reported, the readings go on from the last good machine, and quitting is quick.
TEST(PelmoxProgramTest, AMachineFileThatIsAPipeIsReportedAndNeverWaitedFor) {
    test::TempDir home;
    ASSERT_TRUE(writeDefaults(home, R"({"PelmoxSettings": "{\"idlePollingInterval\": 1}"})"));
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    const auto simDir = home / "run/pelmox-sim";
    ASSERT_EQ(::mkfifo((simDir / "pipe").c_str(), 0600), 0);
    std::filesystem::rename(simDir / "pipe", simDir / "machine.json");
    ASSERT_TRUE(waitForLog(logFile, "machine file ignored, keeping the last good machine: cannot read"));
    EXPECT_TRUE(waitForLog(logFile, "not a regular file"));
    const auto readings = occurrences(logFile, "power state: ");
    EXPECT_TRUE(waitForLogCount(logFile, "power state: ", readings + 2)) << "the readings go on";
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
}

// Whether another copy runs cannot be told from a runtime folder that is a link or someone
// else's, or from a lock file that is a link: Pelmox then does not start a second recorder, and
// says why.
TEST(PelmoxProgramTest, ARuntimeFolderItCannotTrustStopsTheStart) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> make;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a link for the folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder.parent_path() / "elsewhere");
             std::filesystem::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         },
         "Pelmox is a symbolic link"},
        {"a link for the lock file",
         [](const std::filesystem::path& folder) {
             ASSERT_EQ(ensurePrivateDirectory(folder), std::nullopt);
             std::filesystem::create_symlink(folder.parent_path() / "lock-elsewhere", folder / "Pelmox.lock");
         },
         "Pelmox.lock"},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's folder",
                         [](const std::filesystem::path& folder) {
                             std::filesystem::create_directories(folder);
                             ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
                         },
                         "belongs to another user"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        c.make(home / "run/Pelmox");
        test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
        EXPECT_EQ(pelmox.waitForExit(20s), 1);
        const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
        EXPECT_EQ(occurrences(logFile, "cannot tell whether another copy of Pelmox runs"), 1u);
        EXPECT_EQ(occurrences(logFile, c.reason), 1u);
        EXPECT_EQ(occurrences(logFile, "alert: Pelmox can't tell whether it is already running"), 1u);
        EXPECT_EQ(occurrences(logFile, "launch step: history database and power monitor"), 0u);
        EXPECT_FALSE(std::filesystem::exists(home / ".local/share/Pelmox/pelmox.db"));
    }
}

// A termination signal that comes while the application object is still being made is not lost:
// it waits for the event loop and ends the run.
TEST(PelmoxProgramTest, ASignalDuringStartUpEndsTheRun) {
    test::TempDir home;
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    // The signals are blocked first thing: from then on one is held for the program.
    const auto blocked = [&pelmox] {
        std::istringstream status(readWholeFile("/proc/" + std::to_string(pelmox.pid()) + "/status").value_or(""));
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
        return false;
    };
    // Checked without a pause: the signal is to come while the start-up is under way.
    ASSERT_TRUE(test::eventually([&] { return blocked() || !pelmox.isRunning(); }, 20s,
                                 [] { std::this_thread::yield(); }));
    ASSERT_TRUE(blocked());
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}

// Nesting deeper than the stack allows, anywhere in the defaults, is refused and kept aside:
// Pelmox starts with empty defaults instead of crashing at every start.
TEST(PelmoxProgramTest, DeeplyNestedDefaultsAreKeptAsideInsteadOfCrashingTheStart) {
    test::TempDir home;
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    ASSERT_TRUE(writeDefaults(home, R"({"PelmoxDevMode": false, "x": )" + deep + "}"));
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    EXPECT_EQ(occurrences(logFile, "Defaults file was unreadable (nested deeper than 64 levels)"), 1u);
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
}

TEST(PelmoxProgramTest, RefusesToRunOnAMacWithoutAppleSilicon) {
    test::TempDir home;
    SimulatedMac::open(home / "run/pelmox-sim", Clock::system())->update([](SimulatedMachine& machine) {
        machine.chip = "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz";
    });
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    EXPECT_EQ(occurrences(logFile, "alert: Pelmox requires an Apple Silicon Mac"), 1u);
    EXPECT_EQ(launchTrace(logFile), std::vector<std::string>{"Apple silicon gate"});
    EXPECT_FALSE(std::filesystem::exists(home / ".local/share/Pelmox/pelmox.db"));
}

// The simulated Mac's "system.asleep" is the system's sleep: the time asleep becomes a sleep
// interval of the history, and sampling resumes 2 s after the wake.
TEST(PelmoxProgramTest, ASleepOfTheSimulatedMacIsRecordedAndSamplingResumesAfterTheWake) {
    test::TempDir home;
    const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
    const auto setAsleep = [&home](bool asleep) {
        SimulatedMac::open(home / "run/pelmox-sim", Clock::system())->update([asleep](SimulatedMachine& machine) {
            machine.system.asleep = asleep;
        });
    };
    test::ChildProcess pelmox(PELMOX_BINARY, {}, headlessRunIn(home));
    ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
    setAsleep(true);
    ASSERT_TRUE(waitForLog(logFile, "sleep: energy flushed, sampling and MCP server stopped"));
    setAsleep(false);
    ASSERT_TRUE(waitForLog(logFile, "wake: sampling resumed"));
    pelmox.signal(SIGTERM);
    ASSERT_EQ(pelmox.waitForExit(20s), 0);
    const auto database = home / ".local/share/Pelmox/pelmox.db";
    EXPECT_EQ(rowCount(database, "collection_intervals WHERE status = 'sleep' AND reason = 'NSWorkspace sleep/wake' "
                                 "AND end_time > start_time"),
              1);
    EXPECT_EQ(occurrences(logFile, "welcome popup due"), 1u);
}

}  // namespace
}  // namespace pelmox
