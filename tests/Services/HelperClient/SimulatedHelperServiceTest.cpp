// The simulated service management with the real PelmoxHelper: registration in a file the
// person can edit, approval, and the development daemon started on demand.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "Helper/HelperSocketClient.h"
#include "Services/HelperClient/DaemonFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace pelmox::test
