// The simulated service management with the real PelmoxHelper: registration in a file the
// person can edit, approval, and the development daemon started on demand.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "Helper/HelperSocketClient.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Files/Paths.h"
#include "Support/DaemonFixture.h"
#include "Support/Eventually.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// How many descriptors of this process are open on `file`.
int descriptorsOn(const std::filesystem::path& file) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code gone;
        if (std::filesystem::read_symlink(entry.path(), gone) == file) ++count;
    }
    return count;
}

TEST_F(DaemonFixture, RegistrationFollowsTheFileAndItsApproval) {
    EXPECT_EQ(service->status(), HelperServiceStatus::notRegistered);
    service->registerService();
    EXPECT_EQ(service->status(), HelperServiceStatus::requiresApproval);
    EXPECT_FALSE(service->startDaemonIfNeeded()) << "launchd starts nothing the person has not allowed";
    EXPECT_FALSE(service->daemonListening());

    // The person allows the helper by editing the file.
    auto document = nlohmann::json::parse(*readWholeFile(service->config().registrationFile));
    document["approved"] = true;
    std::ofstream(service->config().registrationFile) << document.dump();
    EXPECT_EQ(service->status(), HelperServiceStatus::enabled);

    service->unregisterService();
    EXPECT_EQ(service->status(), HelperServiceStatus::notRegistered);
    service->registerService();
    EXPECT_EQ(service->status(), HelperServiceStatus::enabled) << "the approval stays with the application";
}

TEST_F(DaemonFixture, InjectedErrorsFailTheNextCallsOneEach) {
    service->injectRegisterErrors({1, 1, 5});
    for (int code : {1, 1, 5}) {
        try {
            service->registerService();
            ADD_FAILURE() << "register should have failed";
        } catch (const ServiceManagementError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(error.domain(), "SMAppServiceErrorDomain");
            EXPECT_EQ(ServiceManagementError::isOperationNotPermitted(error), code == 1);
        }
    }
    service->registerService();
    EXPECT_EQ(service->status(), HelperServiceStatus::requiresApproval);
}

TEST_F(DaemonFixture, AMissingHelperIsNotFound) {
    auto config = service->config();
    config.helperExecutable = dir / "no-such-helper";
    SimulatedHelperService missing(config);
    EXPECT_EQ(missing.status(), HelperServiceStatus::notFound);
    EXPECT_THROW(missing.registerService(), ServiceManagementError);
}

TEST_F(DaemonFixture, AnEnabledServiceStartsTheRealDaemonOnDemand) {
    service->registerService();
    service->setApproved(true);
    ASSERT_TRUE(service->startDaemonIfNeeded());
    const auto pid = service->runningDaemonPid();
    ASSERT_TRUE(pid);

    struct stat info {};
    ASSERT_EQ(::stat(service->config().configFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto config = nlohmann::json::parse(*readWholeFile(service->config().configFile()));
    EXPECT_EQ(config["allowedClientUids"], nlohmann::json::array({::getuid()}));
    EXPECT_EQ(config["allowedClientExecutables"],
              nlohmann::json::array({SimulatedHelperService::ownExecutable().string()}));
    EXPECT_EQ(config["simulatedMacDirectory"], (dir / "sim").string());
    EXPECT_EQ(config["simulatedSmcDirectory"], (dir / "sim").string());

    HelperSocketClient client(service->config().socketPath(), {{::getuid()}, 5s});
    HelperRequest ping;
    ping.id = 1;
    EXPECT_EQ(client.call(ping).processID, static_cast<std::uint64_t>(*pid));

    EXPECT_TRUE(service->startDaemonIfNeeded()) << "a listening daemon is not started twice";
    EXPECT_EQ(service->runningDaemonPid(), pid);

    service->unregisterService();
    EXPECT_TRUE(waitUntilGone(*pid)) << "unregistering unloads the daemon";
}

// An unregister that holds the registration while a start is asked for (another process's
// disable) wins: the start waits for it and then starts nothing, so no daemon is left behind.
TEST_F(DaemonFixture, AStartWaitsForAnUnregisterUnderWayAndStartsNothing) {
    service->registerService();
    service->setApproved(true);
    std::string problem;
    auto held = FileLock::acquire(service->config().registrationFile.string() + ".lock", 2s, &problem);
    ASSERT_TRUE(held) << problem;
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::thread start([&] {
        started = service->startDaemonIfNeeded();
        returned = true;
    });
    // The start waits for the lock once it has the lock file open too; one that ignored the lock
    // goes on to start a daemon.
    const auto lockFile = std::filesystem::weakly_canonical(service->config().registrationFile.string() + ".lock");
    EXPECT_TRUE(eventually([&] { return descriptorsOn(lockFile) > 1 || returned || service->daemonListening(); }));
    // What the other process's unregister writes while it holds the lock.
    auto registration = nlohmann::json::parse(*readWholeFile(service->config().registrationFile));
    registration["registered"] = false;
    ASSERT_EQ(writeFileAtomically(service->config().registrationFile, registration.dump(), 0600), std::nullopt);
    held.reset();
    start.join();
    EXPECT_FALSE(started);
    EXPECT_FALSE(service->daemonListening());
    EXPECT_FALSE(service->runningDaemonPid());
}

// The development daemon's log is started afresh once it has grown past its cap.
TEST(SimulatedHelperServiceLogTest, ALargeDaemonLogIsMovedAsideAtTheNextStart) {
    TempDir dir;
    auto config = SimulatedHelperService::configFor(Paths::underRoot(dir.path()));
    config.daemonLogMaxBytes = 64;
    config.helperExecutable = "/bin/true";
    std::filesystem::create_directories(config.stateDirectory);
    ASSERT_EQ(writeFileAtomically(config.daemonLog(), std::string(100, 'x'), 0600), std::nullopt);
    auto service = std::make_shared<SimulatedHelperService>(config);
    service->registerService();
    service->setApproved(true);
    EXPECT_FALSE(service->startDaemonIfNeeded());  // /bin/true never listens
    EXPECT_EQ(readWholeFile(config.daemonLog().string() + ".1"), std::string(100, 'x'));
    EXPECT_LT(std::filesystem::file_size(config.daemonLog()), 64u);
}

}  // namespace
}  // namespace pelmox::test
