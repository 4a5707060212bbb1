// The real PelmoxHelper process under what a local attacker or a bad day can do to it: a crash
// with its state file lost, a low descriptor limit with many clients, folders that belong to
// someone else, and a Mac without charge-control keys.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "Helper/HelperCapabilities.h"
#include "PelmoxHelper/DaemonProcessFixture.h"
#include "PelmoxHelper/HelperListeningSocket.h"
#include "PelmoxHelper/ListenerFixture.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcChargeControl.h"
#include "Support/ThreadStates.h"

namespace pelmox::test {
namespace {

using HelperDaemonRobustnessTest = DaemonProcessFixture;

// A connection that sends nothing, made without waiting: the daemon counts it as a client once
// it accepts it. -1 when even the backlog is full.
int idleConnection(const std::filesystem::path& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// A crash with charging paused, then the state file lost or damaged: with no client ever
// connecting, the restarted daemon still hands charging back to the system.
TEST_F(HelperDaemonRobustnessTest, ChargingPausedByACrashedRunIsReturnedWhenItsStateFileIsLost) {
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "state file deleted" : "state file damaged");
        start();
        {
            const auto client = connect();
            ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(1));
            ASSERT_TRUE(eventually([this] { return chargingInhibited(); }));
            daemon_->signal(SIGKILL);
            EXPECT_EQ(daemon_->waitForExit(processDeadline), std::nullopt);
        }
        if (deleted) {
            std::filesystem::remove(stateDir() / "state.json");
        } else {
            std::ofstream(stateDir() / "state.json") << "{\"chargeLimit\": 80, \"sailingBand\"";
        }
        launch(config());  // no client ever connects
        EXPECT_TRUE(eventually([this] { return !chargingInhibited(); }));
        EXPECT_TRUE(daemon_->isRunning());
        daemon_->signal(SIGTERM);
        EXPECT_EQ(daemon_->waitForExit(processDeadline), 0);
    }
}

// Many allowed clients against a low descriptor limit: the daemon admits what its limit leaves
// room for, leaves the rest waiting without burning a core or flooding its log, and serves
// again once connections close.
TEST_F(HelperDaemonRobustnessTest, ALowDescriptorLimitCapsConnectionsWithoutSpinning) {
    start(config(), {"/usr/bin/prlimit", "--nofile=64:64", "--"});
    // The start-up probe's connection must be gone first: closing it after the cap was reached
    // would let one more in and log the cap twice.
    ASSERT_TRUE(eventually([this] { return loggedLines("connection closed") >= 1; }));
    // As many as it takes, until its backlog stays full for a while.
    std::vector<int> idle;
    for (int refusedInARow = 0; idle.size() < 90 && refusedInARow < 50;) {
        const int fd = idleConnection(socketPath());
        if (fd >= 0) {
            idle.push_back(fd);
            refusedInARow = 0;
        } else {
            ++refusedInARow;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // More got through than the daemon takes (its cap follows the descriptors it has open): the
    // rest wait in the backlog.
    std::smatch cap;
    const std::string log = daemonLogText();
    ASSERT_TRUE(std::regex_search(log, cap, std::regex(R"(at most (\d+) connections)")));
    ASSERT_GT(idle.size(), std::stoul(cap[1]) + HelperListeningSocket::backlog / 2);
    // A loop that kept finding the listening socket ready would keep a thread running, never
    // blocked in a wait; waiting connections leave every thread at rest.
    EXPECT_TRUE(eventually([this] { return everyThreadAsleep(daemon_->pid()); })) << "a thread keeps running";
    EXPECT_EQ(loggedLines("the most this daemon takes"), 1u);
    EXPECT_LE(loggedLines("accept failed"), 1u);
    EXPECT_LT(loggedLines(""), 200u);

    for (const int fd : idle) ::close(fd);
    EXPECT_TRUE(eventually([this] { return accepting(); }));
    const auto client = connect();
    EXPECT_EQ(call(*client, 1, HelperMethod::ping).processID, static_cast<std::uint64_t>(daemon_->pid()));
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExit(processDeadline), 0);
}

// A Mac without SMC charge-control keys, on a system that has its own charge limit: the limit
// is held through that, and the simulated battery obeys it.
TEST_F(HelperDaemonRobustnessTest, AMacWithoutChargeKeysHoldsTheLimitThroughTheNativeLimit) {
    writeMachine(85, {{"smcKeySet", "none"}, {"system", {{"osVersion", "26.4"}}}});
    start();
    const auto client = connect();
    const auto capabilities = HelperCapabilities::fromJson(call(*client, 1, HelperMethod::capabilities).data);
    EXPECT_TRUE(capabilities.nativeCharging);
    EXPECT_FALSE(capabilities.tahoeCharging || capabilities.preTahoeCharging);

    SimulatedSmcChargeControl control(smcDir());
    ASSERT_EQ(call(*client, 2, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(2));
    ASSERT_TRUE(eventually([&] { return control.current().chargeLimitPercent == 80; }));
    const auto state = HelperState::fromJson(call(*client, 3, HelperMethod::getState).data,
                                             HelperState::DateForm::referenceSeconds);
    EXPECT_TRUE(state.lastWriteVerified);
    // What the application sees of the battery: held above the limit on its adapter.
    SimulatedMac::Options readOnly;
    readOnly.readOnly = true;
    const auto battery = SimulatedMac::open(simDir(), Clock::system(), readOnly)->current()->battery;
    EXPECT_TRUE(battery.externalConnected);
    EXPECT_FALSE(battery.isCharging);
    EXPECT_EQ(battery.notChargingReason, 1);

    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExit(processDeadline), 0);
    EXPECT_EQ(control.current().chargeLimitPercent, 100);
}

// --- A root daemon and a user's folders ---

class RootDaemonFoldersTest : public DaemonProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to own folders as another user";
        // The user's simulated Mac, reachable by that user.
        ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
        giveToNobody(simDir(), 0750);
        giveToNobody(simDir() / "machine.json", 0600);
    }

    static void giveToNobody(const std::filesystem::path& path, mode_t mode) {
        ASSERT_EQ(::lchown(path.c_str(), nobodyUid, nobodyUid), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    static struct stat statOf(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }

    nlohmann::json rootConfig() const {
        nlohmann::json json = config();
        json["allowedClientUids"] = {::getuid(), nobodyUid};
        json["simulatedSmcDirectory"] = controllerDir();
        return json;
    }
    std::filesystem::path controllerDir() const { return tmp_ / "controller"; }

    // What the application, running as the user, reads of the battery.
    nlohmann::json batteryAsNobody() const {
        const auto out = tmp_ / "probe.json";
        // A process whose user changed is not dumpable: LeakSanitizer could not read its
        // /proc/PID/task at exit and would fail the probe, so it runs without leak checking.
        ChildProcess probe("/usr/bin/setpriv",
                           {"--reuid=65534", "--regid=65534", "--clear-groups", PELMOX_PROBE_BINARY, "snapshot",
                            "--sim-dir", simDir().string(), "--smc-dir", controllerDir().string()},
                           {"ASAN_OPTIONS=detect_leaks=0"}, {out, {}});
        EXPECT_EQ(probe.waitForExit(processDeadline), 0);
        std::ifstream file(out);
        const auto json = nlohmann::json::parse(file, nullptr, false);
        return json.is_object() ? json["snapshot"] : nlohmann::json();
    }

    // Every entry of the user's folder still belongs to the user.
    void expectNothingOfRootIn(const std::filesystem::path& folder) const {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(statOf(entry.path()).st_uid, nobodyUid);
        }
    }
};

// The layout of a system install: the daemon runs as root, the user's application owns the
// simulated Mac, and the daemon writes the controller into a folder of its own that the user
// can read.
TEST_F(RootDaemonFoldersTest, TheDaemonOnlyReadsTheUsersMacAndTheUserReadsTheDaemonsKeys) {
    start(rootConfig());
    const auto client = connect();
    ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(1));
    ASSERT_TRUE(eventually([this] { return chargingInhibited(); }));
    EXPECT_EQ(statOf(simDir()).st_mode & 07777, 0750u);
    EXPECT_EQ(statOf(simDir()).st_uid, nobodyUid);
    expectNothingOfRootIn(simDir());
    EXPECT_EQ(statOf(controllerDir()).st_uid, 0u);
    EXPECT_EQ(statOf(controllerDir()).st_mode & 07777, 0755u);
    EXPECT_EQ(statOf(controllerDir() / "smc.json").st_mode & 07777, 0644u);

    // The application's own readers, as the user, see the battery held and then free.
    EXPECT_EQ(batteryAsNobody()["isCharging"], false);
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExit(processDeadline), 0);
    EXPECT_EQ(batteryAsNobody()["isCharging"], true);
    expectNothingOfRootIn(simDir());
}

// Folders a root daemon must not use: it refuses to start and leaves them as they were.
TEST_F(RootDaemonFoldersTest, FoldersItMustNotTrustStopItBeforeItTouchesThem) {
    const auto elsewhere = tmp_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    giveToNobody(elsewhere, 0750);
    // A link the user made in place of a folder on the way to one of the daemon's.
    const auto through = tmp_ / "through";
    std::filesystem::create_directory_symlink(elsewhere, through);
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> arrange;
        const char* logged;
        std::filesystem::path untouched;
    };
    const std::vector<Case> cases = {
        {"simulated Mac through a symbolic link",
         [&](nlohmann::json& json) {
             const auto link = tmp_ / "link";
             std::filesystem::create_directory_symlink(elsewhere, link);
             json["simulatedMacDirectory"] = link;
         },
         "is a symbolic link", elsewhere},
        {"controller below a symbolic link",
         [&](nlohmann::json& json) { json["simulatedSmcDirectory"] = through / "smc"; }, "through is a symbolic link",
         elsewhere},
        {"state below a symbolic link", [&](nlohmann::json& json) { json["stateDirectory"] = through / "state"; },
         "through is a symbolic link", elsewhere},
        {"socket below a symbolic link",
         [&](nlohmann::json& json) { json["socketPath"] = through / "helper.sock"; }, "through is a symbolic link",
         elsewhere},
        {"controller in a folder of another user",
         [&](nlohmann::json& json) { json["simulatedSmcDirectory"] = elsewhere / "smc"; },
         "neither root nor a user it may belong to", elsewhere},
        {"simulated Mac of a user who is no client",
         [&](nlohmann::json& json) { json["allowedClientUids"] = {::getuid()}; },
         "neither the daemon's user nor an allowed client", simDir()},
        {"controller in the user's folder",
         [&](nlohmann::json& json) { json.erase("simulatedSmcDirectory"); },
         "give simulatedSmcDirectory a folder of the daemon's own", simDir()},
        {"controller folder of the user's",
         [&](nlohmann::json& json) { json["simulatedSmcDirectory"] = elsewhere; },
         "give simulatedSmcDirectory a folder of the daemon's own", elsewhere},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        nlohmann::json json = rootConfig();
        row.arrange(json);
        const auto before = statOf(row.untouched);
        launch(json);
        EXPECT_EQ(daemon_->waitForExit(processDeadline), 1);
        EXPECT_EQ(loggedLines(row.logged), 1u) << daemonLogText();
        EXPECT_EQ(statOf(row.untouched).st_mode, before.st_mode);
        expectNothingOfRootIn(row.untouched);
    }
}

}  // namespace
}  // namespace pelmox::test
