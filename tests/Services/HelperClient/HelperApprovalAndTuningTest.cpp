// What the manager does for the person beyond connecting: it notices an approval given while
// Pelmox stays in front, sends the settings' sailing band to the helper, forgets the limit when
// battery control is removed, and publishes the rules' heat pause.

#include "Support/HelperManagerFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

class HelperApprovalTest : public HelperManagerTest {
protected:
    // enable(true) ends awaiting the person's approval.
    void awaitApproval() {
        service.statusAfterRegister = HelperServiceStatus::requiresApproval;
        makeManager();
        auto enabled = start(manager->enable(true));
        ASSERT_TRUE(runUntil([&] { return enabled->done; }));
        ASSERT_FALSE(enabled->error);
        ASSERT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    }
};

// The approval is given elsewhere while Pelmox stays active: no deactivation is needed.
TEST_F(HelperApprovalTest, AnApprovalGivenWhilePelmoxStaysActiveIsSeen) {
    struct Row {
        const char* name;
        bool checkNow;  // a waiting screen opens (or approved it itself) and checks at once
        Duration within;
    };
    const Row rows[] = {{"by the poll", false, 6s}, {"by a check on demand", true, 1s}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service = FakeService{};
        service.clock = clock;
        awaitApproval();
        service.status = HelperServiceStatus::enabled;  // the person allows it
        if (row.checkNow) manager->checkApprovalNow();
        EXPECT_TRUE(runUntil([&] { return manager->controlAvailable(); }, row.within));
        EXPECT_TRUE(manager->status.get().isEnabled());
        manager.reset();
        run(10s);
    }
}

TEST_F(HelperApprovalTest, ACheckOnDemandDoesNothingUnlessApprovalIsAwaited) {
    makeManager();
    const int controllers = service.controllersMade;
    manager->checkApprovalNow();
    run(1s);
    EXPECT_EQ(service.controllersMade, controllers);
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled());
}

std::vector<int> bandsSent(const FakeHelper& helper) {
    std::vector<int> bands;
    for (const HelperRequest& request : helper.requests) {
        if (request.method == HelperMethod::setSailingBand) bands.push_back(request.percent);
    }
    return bands;
}

// The helper's band follows the setting: once per connection and value, never while it already
// holds it, and a helper that does not take it (an older one) is not asked again and again.
TEST_F(HelperManagerTest, TheSettingsSailingBandReachesTheHelper) {
    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 3; });
    connect();
    run(2s);
    EXPECT_EQ(bandsSent(helper), std::vector<int>{3});

    run(2min);  // the fake keeps its 5: refreshes do not send it again
    EXPECT_EQ(bandsSent(helper), std::vector<int>{3});

    helper.state.sailingBand = 9;
    manager->refreshHelperStateNow();
    run(1s);
    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 9; });
    run(2s);
    EXPECT_EQ(bandsSent(helper), std::vector<int>{3}) << "the helper holds 9 already";

    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 40; });
    run(2s);
    EXPECT_EQ(bandsSent(helper), (std::vector<int>{3, 20})) << "kept within the helper's 1...20";

    helper.refusals[HelperMethod::setSailingBand] = HelperErrorInfo{"PelmoxHelperError", 400, "unknown method", {}};
    settings.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand = 4; });
    run(2min);
    EXPECT_EQ(bandsSent(helper), (std::vector<int>{3, 20, 4}));
    EXPECT_EQ(logs.count(LogLevel::error, "sailing band not taken: unknown method"), 1u);
}

TEST_F(HelperManagerTest, RemovingBatteryControlForgetsTheLimitBeforeTheKeysAreReset) {
    connect();
    auto disabled = start(manager->disable());
    ASSERT_TRUE(runUntil([&] { return disabled->done; }));
    std::vector<HelperMethod> commands;
    for (const HelperMethod method : helper.received) {
        if (method != HelperMethod::ping && method != HelperMethod::getState && method != HelperMethod::capabilities) {
            commands.push_back(method);
        }
    }
    EXPECT_EQ(commands, (std::vector<HelperMethod>{HelperMethod::clearChargeLimit, HelperMethod::resetAllSMCKeys,
                                                    HelperMethod::quit}));
}

TEST_F(HelperManagerTest, TheRulesHeatPauseIsPublished) {
    makeManager();
    BatteryControlHelper& rules = *manager;
    std::vector<std::optional<HeatPauseHold>> seen;
    const auto subscription = manager->heatPause.subscribe([&](const auto& hold) { seen.push_back(hold); });
    rules.reportHeatPause(HeatPauseHold{80});
    rules.reportHeatPause(std::nullopt);
    EXPECT_EQ(seen, (std::vector<std::optional<HeatPauseHold>>{HeatPauseHold{80}, std::nullopt}));
}

}  // namespace
}  // namespace pelmox::test
