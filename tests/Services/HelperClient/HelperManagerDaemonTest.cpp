// The helper manager end to end: the simulated service management, the socket link and the real
// PelmoxHelper it starts on demand, driving the simulated Mac's SMC.

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "Helper/HelperVersion.h"
#include "Platform/Logging/Logger.h"
#include "Services/HelperClient/HelperSocketLink.h"
#include "Services/HelperClient/HelperVersionPolicy.h"
#include "Support/DaemonFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

class HelperManagerDaemonTest : public HelperManagerDaemonFixture {
protected:
    HelperManagerDaemonTest() : HelperManagerDaemonFixture("helper_daemon_link_tests") {}

    bool finish(Task<void> task, std::exception_ptr* error = nullptr) {
        auto done = std::make_shared<bool>(false);
        auto failure = std::make_shared<std::exception_ptr>();
        startDetached(std::move(task), [done, failure](std::exception_ptr outcome) {
            *done = true;
            *failure = outcome;
        });
        const bool ended = static_cast<bool>(waitUntil([done] { return *done; }));
        if (error) *error = *failure;
        return ended;
    }
};

// A daemon of this build that the manager took for outdated would be asked to quit at once.
TEST(HelperVersionTest, TheDaemonsReleaseMeetsTheApplicationsFloor) {
    EXPECT_TRUE(versionAtLeast(std::string(helperReleaseVersion), helperVersionFloor));
}

TEST_F(HelperManagerDaemonTest, ConstructionFollowsTheSimulatedRegistration) {
    service->registerService();
    service->setApproved(true);
    recreate();
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled()) << "enabled, but not connected in this process";
    EXPECT_EQ(manager->rawDaemonStatus.get(), HelperServiceStatus::enabled);

    service->setApproved(false);
    recreate();
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    service->setApproved(true);  // the person allows it; the approval poll notices within 5 s
    clock->advance(5s);
    ASSERT_TRUE(waitUntil([&] { return manager->status.get().isEnabled(); }));

    // A build whose code hash differs from the one of the last healthy connection resets the
    // registration once.
    LogCapture logs;
    settings.settings.modify([](PelmoxSettings& s) {
        s.userHasApprovedHelperBefore = true;
        s.helperBundleCDHashAtLastConnect = std::string(64, '0');
    });
    recreate();
    ASSERT_TRUE(waitUntil([&] { return logs.count(LogLevel::notice, "resetHelper — unregister + re-register cycle") > 0; }));
    EXPECT_TRUE(waitUntil([&] { return manager->status.get() == HelperStatus::disabled(); }));
    EXPECT_EQ(service->status(), HelperServiceStatus::enabled) << "registered again; the approval stays";
    queue->waitForWork(200ms);
    while (queue->pump() > 0) {
    }
    EXPECT_EQ(logs.count(LogLevel::notice, "resetHelper — unregister + re-register cycle"), 1u);
}

// A runtime folder so deep that the helper's socket path does not fit a socket address: no daemon
// can be reached there, and the person reads why in a sentence, instead of a helper that timed
// out and a reset that cannot help.
TEST_F(HelperManagerDaemonTest, ASocketPathTooLongIsSaidInASentenceNotAsATimeOut) {
    LogCapture logs;
    auto config = serviceConfig();
    config.daemonDirectory = dir / std::string(120, 'r') / "pelmox-helper";
    auto deep = SimulatedHelperPlatform::make(config);
    deep.service->registerService();
    deep.service->setApproved(true);
    manager.reset();
    manager = makeHelperManager(deep, {}, queue, clock, settings, notifications, checks);

    auto done = std::make_shared<bool>(false);
    startDetached(manager->enable(false), [done](std::exception_ptr) { *done = true; });
    const std::string sentence = HelperSocketLink::unusableSocketPathSentence(config.socketPath());
    // Virtual time moves only after the queue stayed quiet for a while of real time, so the link's
    // failure (on its own thread) is handled before any ping budget can run out, however slow the
    // machine.
    for (int step = 0; step < 1200 && manager->status.get() != HelperStatus::error(sentence); ++step) {
        while (queue->waitForWork(100ms)) {
            while (queue->pump() > 0) {
            }
        }
        clock->advance(100ms);
    }
    EXPECT_EQ(manager->status.get(), HelperStatus::error(sentence));
    EXPECT_NE(sentence.find("Move the runtime folder (XDG_RUNTIME_DIR) to a shorter path."), std::string::npos);
    EXPECT_EQ(logs.count(LogLevel::fault, "first-ping timeout"), 0u);
    EXPECT_EQ(logs.count(LogLevel::notice, "auto-resetting helper"), 0u);
    EXPECT_FALSE(deep.service->runningDaemonPid()) << "no daemon started that could not listen";
}

TEST_F(HelperManagerDaemonTest, EnableLimitsChargingAndDisableStopsTheDaemon) {
    service->setApproved(true);  // allowed before, as after an earlier enable
    std::exception_ptr error;
    ASSERT_TRUE(finish(manager->enable(true), &error));
    ASSERT_FALSE(error);
    EXPECT_EQ(service->status(), HelperServiceStatus::enabled);
    ASSERT_TRUE(waitUntil([&] { return manager->controlAvailable(); }));
    EXPECT_EQ(manager->status.get(), HelperStatus::enabled());
    EXPECT_TRUE(manager->capabilities.get());
    const auto daemon = service->runningDaemonPid();
    ASSERT_TRUE(daemon);

    // The battery is at 85 %: a limit of 80 makes the helper inhibit charging in the SMC.
    std::promise<bool> accepted;
    manager->controlProxy()->setChargeLimit(80, [&accepted](bool success, std::optional<HelperErrorInfo>) {
        accepted.set_value(success);
    });
    auto reply = accepted.get_future();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(reply.get());
    EXPECT_TRUE(waitUntil([&] { return chargingInhibited(); }));

    ASSERT_TRUE(finish(manager->disable(), &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled());
    EXPECT_FALSE(chargingInhibited()) << "the keys were reset before the helper quit";
    EXPECT_TRUE(waitUntilGone(*daemon));
    EXPECT_EQ(service->status(), HelperServiceStatus::notRegistered);
}

// The band set in the settings reaches the daemon and decides where charging resumes below the
// limit: at 77 % under a limit of 80 the daemon's own band of 5 holds, a band of 2 resumes.
TEST_F(HelperManagerDaemonTest, TheSailingBandSettingGovernsTheDaemonsBand) {
    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 10; });
    service->setApproved(true);
    ASSERT_TRUE(finish(manager->enable(true)));
    const auto band = [&] { return manager->helperState.get() ? manager->helperState.get()->sailingBand : -1; };
    ASSERT_TRUE(waitUntil([&] { return band() == 10; }));

    std::promise<bool> accepted;
    manager->controlProxy()->setChargeLimit(80, [&accepted](bool success, std::optional<HelperErrorInfo>) {
        accepted.set_value(success);
    });
    auto reply = accepted.get_future();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(reply.get());
    ASSERT_TRUE(waitUntil([&] { return chargingInhibited(); }));

    std::ofstream(dir / "sim" / "machine.json")
        << nlohmann::json{{"adapter", {{"connected", true}}},
                          {"battery", {{"nominalCapacity_mAh", 8000}, {"charge_mAh", 6160}}}}
               .dump();  // 77 %
    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 2; });
    ASSERT_TRUE(waitUntil([&] { return band() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !chargingInhibited(); })) << "77 is below 80 - 2: charging resumes";
}

TEST_F(HelperManagerDaemonTest, ReconnectsAfterTheDaemonIsKilled) {
    service->setApproved(true);
    ASSERT_TRUE(finish(manager->enable(true)));
    ASSERT_TRUE(waitUntil([&] { return manager->controlAvailable(); }));
    const auto first = service->runningDaemonPid();
    ASSERT_TRUE(first);

    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !manager->helperState.get(); })) << "the interruption tears down";
    EXPECT_TRUE(manager->status.get().isEnabled()) << "an interruption is not reported as an error";
    ASSERT_TRUE(waitUntilGone(*first));

    clock->advance(11s);  // the first reconnect's delay
    ASSERT_TRUE(waitUntil([&] { return manager->controlAvailable(); }));
    const auto second = service->runningDaemonPid();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first) << "launchd started the helper again on the reconnect";
}

TEST_F(HelperManagerDaemonTest, AwaitingApprovalConnectsOnceApprovedAndTheAppBecomesActive) {
    ASSERT_TRUE(finish(manager->enable(true)));
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    EXPECT_FALSE(service->runningDaemonPid()) << "nothing runs before the person allows it";
    service->setApproved(true);
    notifications.post(HelperManager::applicationDidBecomeActive);
    ASSERT_TRUE(waitUntil([&] { return manager->controlAvailable(); }));
    EXPECT_TRUE(service->runningDaemonPid());
}

}  // namespace
}  // namespace pelmox::test
