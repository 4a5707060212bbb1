// Battery control as a person uses it: the real Pelmox, the real PelmoxHelper it reaches (the
// development daemon it starts, or a root daemon installed in the system layout) and the
// developer probe, on a simulated Mac of their own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;

bool logged(const std::filesystem::path& logFile, const std::string& fragment) {
    const auto text = readWholeFile(logFile);
    return text && text->find(fragment) != std::string::npos;
}

// The settings of a person who turned battery control on and finished the onboarding, and who
// switched launch at login off.
std::string batteryControlDefaults() {
    return R"({"PelmoxSettings": "{\"batteryControlEnabled\": true, \"hasCompletedOnboarding\": true}",)"
           R"( "Pelmox.launchAtLogin.userDisabled": true})";
}

void writeMachine(const std::filesystem::path& simDir, double percent) {
    std::filesystem::create_directories(simDir);
    const nlohmann::json machine{{"adapter", {{"connected", true}}},
                                 {"battery", {{"nominalCapacity_mAh", 8000}, {"charge_mAh", 8000 * percent / 100}}}};
    std::ofstream(simDir / "machine.json") << machine.dump();
}

// `program` in `folder` under its own name, as a hard link where the file system allows one, else
// as a copy: a program of the build tree may lie in a folder other users cannot enter.
std::filesystem::path placedIn(const std::filesystem::path& folder, const std::filesystem::path& program) {
    std::filesystem::create_directories(folder);
    const auto placed = folder / program.filename();
    std::error_code linkError;
    std::filesystem::create_hard_link(program, placed, linkError);
    if (linkError) std::filesystem::copy_file(program, placed);
    return placed;
}

// One person's folders: HOME with its XDG folders below it, the runtime folder inside.
struct Person {
    explicit Person(const std::filesystem::path& home) : home(home) {
        EXPECT_EQ(ensurePrivateDirectory(home / ".config/Pelmox", 0700), std::nullopt);
        EXPECT_EQ(writeFileAtomically(home / ".config/Pelmox/defaults.json", batteryControlDefaults(), 0600),
                  std::nullopt);
        EXPECT_EQ(ensurePrivateDirectory(home / ".local/share/Pelmox", 0700), std::nullopt);
    }

    void registration(bool approved) const {
        const nlohmann::json file{{"registered", true}, {"approved", approved}};
        EXPECT_EQ(writeFileAtomically(home / ".local/share/Pelmox/helper-service.json", file.dump(), 0600),
                  std::nullopt);
    }

    std::vector<std::string> environment() const {
        return {"HOME=" + home.string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                "PELMOX_ALLOW_DEV_HELPER=1"};
    }
    std::filesystem::path logFile() const { return home / ".local/state/Pelmox/logs/pelmox.log"; }

    std::filesystem::path home;
};

// Approval given in System Settings while Pelmox runs is picked up as soon as Pelmox comes to the
// front (here: the person starts it again), and enabling battery control turns the login item
// on although the person had switched launch at login off.
TEST(BatteryControlProgramTest, ApprovalGivenWhileRunningConnectsWhenPelmoxComesToTheFront) {
    test::TempDir dir;
    // Not registered yet: the launch's automatic enable registers the helper, which then waits
    // for the person's approval (nothing polls for it on that road).
    const Person person(dir.path());
    // Installed for this user, so that it may have a login item.
    const auto installed = person.home / ".local/bin/Pelmox";
    std::filesystem::create_directories(installed.parent_path());
    std::error_code linkError;
    std::filesystem::create_hard_link(PELMOX_BINARY, installed, linkError);
    if (linkError) std::filesystem::copy_file(PELMOX_BINARY, installed);

    test::ChildProcess pelmox(installed.string(), {}, person.environment());
    ASSERT_TRUE(test::eventually([&] { return logged(person.logFile(), "helper status: requiresApproval"); }, 30s));

    test::ChildProcess approve(PELMOX_PROBE_BINARY, {"helper", "approve"}, person.environment());
    ASSERT_EQ(approve.waitForExit(30s), 0);
    EXPECT_FALSE(logged(person.logFile(), "helper status: enabled")) << "nothing told Pelmox yet";

    test::ChildProcess again(installed.string(), {}, person.environment());
    EXPECT_EQ(again.waitForExit(30s), 0);
    EXPECT_TRUE(test::eventually([&] { return logged(person.logFile(), "helper status: enabled"); }, 15s));
    EXPECT_TRUE(std::filesystem::exists(person.home / ".config/autostart/com.pelmox.app.desktop"));

    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
    // The development daemon outlives the app, as a daemon does; it is this test's to stop.
    test::ChildProcess disable(PELMOX_PROBE_BINARY, {"helper", "disable"}, person.environment());
    EXPECT_EQ(disable.waitForExit(60s), 0);
}

// The system layout of docs/helper-protocol.md: a root daemon with its config in a root-only
// file and its controller in a folder of its own, the person's Pelmox running as an ordinary
// user. Pelmox connects to that daemon instead of starting one of its own, and the stored limit
// holds while it is connected: the daemon's release delay starts only once it has quit.
TEST(BatteryControlProgramTest, PelmoxAsAnOrdinaryUserUsesTheRootDaemonOfTheSystemLayout) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the system daemon";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const auto home = dir / "home";
    const auto simDir = dir / "sim";
    const auto smcDir = dir / "smc";
    const auto configFile = dir / "etc/helper.json";
    const auto socket = dir / "run-pelmox/helper.sock";
    writeMachine(simDir, 85);
    // The daemon's stored limit, set by an earlier session of the person.
    std::filesystem::create_directories(dir / "state");
    ASSERT_EQ(::chmod((dir / "state").c_str(), 0700), 0);
    ASSERT_EQ(writeFileAtomically(dir / "state/state.json",
                                  R"({"chargeLimit": 80, "chargeLimitSet": true, "forceDischargeActive": false,)"
                                  R"( "heatPauseActive": false, "lastWriteAt": "2026-01-31T17:05:00Z", "sailingBand": 5})",
                                  0600),
              std::nullopt);
    const Person person(home);
    person.registration(true);
    // The person runs an installed copy; the build tree may lie where they cannot enter.
    const auto pelmox = placedIn(dir / "bin", PELMOX_BINARY);
    placedIn(dir / "bin", PELMOX_HELPER_BINARY);
    const nlohmann::json config{
        {"socketPath", socket},
        {"stateDirectory", dir / "state"},
        {"simulatedMacDirectory", simDir},
        {"simulatedSmcDirectory", smcDir},
        {"allowedClientUids", {nobody}},
        {"allowedClientExecutables", {pelmox}},
        {"clientReleaseDelaySeconds", 2}};
    std::filesystem::create_directories(configFile.parent_path());
    ASSERT_EQ(writeFileAtomically(configFile, config.dump(), 0600), std::nullopt);
    // The person's folders are theirs.
    for (const auto& path : std::filesystem::recursive_directory_iterator(home)) {
        ASSERT_EQ(::lchown(path.path().c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::lchown(home.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::lchown(simDir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::lchown((simDir / "machine.json").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(simDir.c_str(), 0700), 0);

    test::ChildProcess daemon(PELMOX_HELPER_BINARY, {"--config", configFile.string()}, {},
                              {dir / "daemon.log", dir / "daemon.log"});
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(socket); }, 20s));

    std::vector<std::string> environment = person.environment();
    environment.insert(environment.end(), {"PELMOX_SIM_DIR=" + simDir.string(), "PELMOX_SIM_SMC_DIR=" + smcDir.string(),
                                           "PELMOX_HELPER_CONFIG=" + configFile.string(),
                                           "PELMOX_HELPER_SOCKET=" + socket.string(),
                                           // A process whose user changed may not be dumpable, and LeakSanitizer
                                           // then cannot read its /proc/PID/task at exit.
                                           "ASAN_OPTIONS=detect_leaks=0"});
    test::ChildProcess running("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", pelmox.string()},
                               environment);
    EXPECT_TRUE(test::eventually([&] { return logged(person.logFile(), "helper status: enabled"); }, 30s))
        << readWholeFile(person.logFile()).value_or("") << readWholeFile(dir / "daemon.log").value_or("");
    EXPECT_TRUE(logged(person.logFile(), "battery control through the system helper daemon"));
    const auto inhibited = [&] {
        const auto store = SimulatedSmcStore::load(smcDir);
        return store && store->chargingInhibited();
    };
    EXPECT_TRUE(test::eventually(inhibited, 15s)) << "the limit of 80 holds the battery at 85 %";

    running.signal(SIGTERM);
    EXPECT_EQ(running.waitForExit(30s), 0);
    EXPECT_TRUE(test::eventually([&] { return !inhibited(); }, 15s)) << "the last client gone, charging goes back";
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitForExit(15s), 0);

    // The limit held for as long as Pelmox ran, however long that was: its connection armed the
    // stored limit, and the count of clients fell to none, which alone starts the release delay,
    // only once Pelmox had quit. The daemon's whole log is read once it has exited.
    const std::string log = readWholeFile(dir / "daemon.log").value_or("");
    const auto count = [&log](const std::string& fragment) {
        std::size_t found = 0;
        for (auto at = log.find(fragment); at != std::string::npos; at = log.find(fragment, at + 1)) ++found;
        return found;
    };
    const auto armed = log.find("client connect — arming polling loop at limit=80");
    const auto quit = log.find("connection closed pid=" + std::to_string(running.pid()));
    const auto noClient = log.find("client disconnected (count=0)");
    const auto released = log.find("all clients gone");
    ASSERT_NE(armed, std::string::npos) << log;
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_LT(armed, quit) << log;
    EXPECT_EQ(count("(count=0)"), 1u) << "Pelmox kept its connection while it ran\n" << log;
    EXPECT_GT(noClient, quit) << log;
    EXPECT_EQ(count("all clients gone"), 1u) << log;
    EXPECT_GT(released, noClient) << log;
}

}  // namespace
}  // namespace pelmox
