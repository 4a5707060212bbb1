// Construction: the first status from the registration, the approval poll, and the reset after
// the application was rebuilt.

#include "Support/HelperManagerFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

TEST_F(HelperManagerTest, FirstStatusFollowsTheRegistration) {
    struct Case {
        HelperServiceStatus daemon;
        HelperStatus status;
    };
    const Case cases[] = {
        {HelperServiceStatus::notRegistered, HelperStatus::disabled()},
        {HelperServiceStatus::enabled, HelperStatus::disabled()},  // never connected in this process
        {HelperServiceStatus::requiresApproval, HelperStatus::requiresApproval()},
        {HelperServiceStatus::notFound, HelperStatus::disabled()},
        {static_cast<HelperServiceStatus>(7), HelperStatus::disabled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.daemon));
        service.status = c.daemon;
        makeManager();
        EXPECT_EQ(manager->status.get(), c.status);
        // The registration is kept as it was read, even the unnamed 7, while the status derived
        // from it is disabled for everything except a pending approval.
        EXPECT_EQ(manager->rawDaemonStatus.get(), c.daemon);
        EXPECT_FALSE(manager->proxy());
        EXPECT_FALSE(manager->controlAvailable());
        manager.reset();
    }
    // The counter is not cleared in the loop, so this covers the managers of all five cases.
    EXPECT_EQ(helper.linksMade, 0) << "construction never connects";
}

TEST_F(HelperManagerTest, PendingApprovalStartsThePollWhichConnectsOnceApproved) {
    service.status = HelperServiceStatus::requiresApproval;
    makeManager();
    // Construction takes controllers of its own, so the poll is counted from here.
    const int afterConstruction = service.controllersMade;
    run(4900ms);
    EXPECT_EQ(service.controllersMade, afterConstruction) << "the first tick comes 5 s after the start";
    // 4.9 s + 0.2 s puts the clock at 5.1 s, just past the first tick.
    run(200ms);
    EXPECT_EQ(service.controllersMade, afterConstruction + 1);
    run(20s);
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval()) << "the poll has no end of its own";
    EXPECT_EQ(helper.linksMade, 0);

    service.status = HelperServiceStatus::enabled;  // the person allows the helper
    // With a tick every 5 s, 6 s is enough for the poll to see the new registration and connect.
    ASSERT_TRUE(runUntil([&] { return manager->status.get() == HelperStatus::enabled(); }, 6s));
    EXPECT_EQ(manager->rawDaemonStatus.get(), HelperServiceStatus::enabled);
    EXPECT_EQ(logs.count(LogLevel::notice, "approval landed — establishing connection"), 1u);
    const int afterConnect = service.controllersMade;
    run(30s);
    // A poll left running would take about six controllers in 30 s; the allowance of one leaves
    // room for a single late read.
    EXPECT_LE(service.controllersMade, afterConnect + 1) << "the poll stopped once approval landed";
}

// The bundle-rebuild check, by what the settings recorded and what the service says.
TEST_F(HelperManagerTest, RebuildCheckResetsOnlyAnApprovedHelperOfAnotherBuild) {
    // resets is the expected number of unregister calls and of register calls alike, since a reset
    // makes one of each.
    struct Case {
        const char* name;
        bool approvedBefore;
        std::optional<std::string> recordedHash;
        std::optional<std::string> currentHash;
        HelperServiceStatus daemon;
        int resets;
    };
    const std::string oldHash(64, 'a');
    const std::string newHash(64, 'b');
    // A reset needs an earlier approval, a readable current hash, a recorded hash that differs or
    // is missing, and a daemon that is enabled or awaiting approval. Each row with zero resets
    // fails at least one of these.
    const Case cases[] = {
        {"first launch", false, std::nullopt, newHash, HelperServiceStatus::enabled, 0},
        {"same build", true, newHash, newHash, HelperServiceStatus::enabled, 0},
        {"unreadable hash", true, oldHash, std::nullopt, HelperServiceStatus::enabled, 0},
        {"update, daemon enabled", true, oldHash, newHash, HelperServiceStatus::enabled, 1},
        {"update, awaiting approval", true, oldHash, newHash, HelperServiceStatus::requiresApproval, 1},
        {"no recorded hash counts as changed", true, std::nullopt, newHash, HelperServiceStatus::enabled, 1},
        {"update, daemon not registered", true, oldHash, newHash, HelperServiceStatus::notRegistered, 0},
        {"after disable", false, std::nullopt, newHash, HelperServiceStatus::enabled, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, hash and registration are put in place before the manager exists, because the
        // check is started by its construction.
        settings.settings.modify([&](PelmoxSettings& s) {
            s.userHasApprovedHelperBefore = c.approvedBefore;
            s.helperBundleCDHashAtLastConnect = c.recordedHash;
        });
        codeHash = c.currentHash;
        service.status = c.daemon;
        // The service object is kept between the cases, so its counters have to be cleared by
        // hand.
        service.unregisterCalls = 0;
        service.registerCalls = 0;
        service.statusAfterRegister = c.daemon;
        logs.clear();
        makeManager();
        EXPECT_EQ(service.unregisterCalls, 0) << "the initialiser does not wait for the reset";
        run(3s);
        EXPECT_EQ(service.unregisterCalls, c.resets);
        EXPECT_EQ(service.registerCalls, c.resets);
        // A changed hash without a registration is left alone but still logged, so this row checks
        // the message as well as the zero counts.
        if (c.daemon == HelperServiceStatus::notRegistered && c.approvedBefore) {
            EXPECT_EQ(logs.count(LogLevel::notice, "bundle cdHash changed but service.status=notRegistered — leaving alone"), 1u);
        }
        manager.reset();
        run(1s);
    }
}

TEST_F(HelperManagerTest, HealthyConnectionRecordsTheBuildOnlyWhenItChanged) {
    connect();
    EXPECT_TRUE(settings.settings.get().userHasApprovedHelperBefore);
    EXPECT_EQ(settings.settings.get().helperBundleCDHashAtLastConnect, codeHash);
    // Replaces the saved settings with a marker that any later save would overwrite.
    defaults.set(SettingsManager::key, "untouched");
    helper.crash();
    ASSERT_TRUE(runUntil([&] { return manager->status.get().isEnabled() && manager->helperState.get(); }, 60s));
    EXPECT_EQ(defaults.string(SettingsManager::key), "untouched") << "a reconnect of the same build writes nothing";
}

TEST_F(HelperManagerTest, NoCodeHashMeansNoRecord) {
    // The approval mark is recorded together with the hash. Without a hash neither is written,
    // although the connection itself is healthy.
    codeHash.reset();
    connect();
    EXPECT_FALSE(settings.settings.get().userHasApprovedHelperBefore);
    EXPECT_FALSE(settings.settings.get().helperBundleCDHashAtLastConnect);
}

TEST_F(HelperManagerTest, EachUseTakesAFreshController) {
    service.status = HelperServiceStatus::notRegistered;
    makeManager();
    // Taken after construction, so any rise must come from the reset.
    const int made = service.controllersMade;
    auto reset = start(manager->resetHelper());
    ASSERT_TRUE(runUntil([&] { return reset->done; }));
    EXPECT_GT(service.controllersMade, made);
}

}  // namespace
}  // namespace pelmox::test

namespace pelmox::test {
namespace {

TEST_F(HelperManagerTest, TheRuleEnginesSeeTheManagerItself) {
    makeManager();
    const std::weak_ptr<BatteryControlHelper> weakView = manager;  // as the low-power engine keeps it
    auto view = weakView.lock();
    int replies = 0;
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(view->hasProxy());
    // The result says whether the request was sent. The callback is dropped along with the
    // request, and replies is checked again near the end to catch a late call.
    EXPECT_FALSE(view->setChargeLimit(70, [&](bool, std::optional<std::string>) { ++replies; }))
        << "no proxy: nothing is sent";
    connect();
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(view->hasProxy());
    EXPECT_TRUE(view->controlAvailable());
    EXPECT_EQ(view->currentHelperState(), manager->helperState.get());
    // Empty until the reply arrives, so a missing reply cannot be mistaken for a refusal.
    std::optional<bool> accepted;
    EXPECT_TRUE(view->setChargeLimit(70, [&](bool success, std::optional<std::string>) { accepted = success; }));
    // The true returned above means sent, not accepted; the helper's answer needs a little virtual
    // time.
    run(std::chrono::milliseconds(50));
    EXPECT_EQ(accepted, true);
    // One call in total: the request made before the connection was not kept and sent later.
    EXPECT_EQ(helper.count(HelperMethod::setChargeLimit), 1u);
    EXPECT_EQ(replies, 0);
    // The locked view is a strong reference, so it has to go as well as the manager before the
    // weak one can expire.
    view.reset();
    manager.reset();
    EXPECT_TRUE(weakView.expired()) << "the engine's weak reference does not keep the manager";
}

}  // namespace
}  // namespace pelmox::test
