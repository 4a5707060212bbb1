/*
 * Posts navigation notifications and checks which window answers, how often, and whether that
 * happens inside the post or on a later turn of the main queue. The fixture hands the handler a
 * fake dashboard, popover closures and factories for the set-up windows, whose fakes write to one
 * shared call list. A second observer plays the dashboard's part and records settings requests
 * while it is visible. Tests post first and then pump the queue, so the state between the two
 * shows what was deferred.
 */
#include <gtest/gtest.h>

#include "App/Wiring/NavigationRequests.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Simulated/Desktop/SimulatedApplicationActivation.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

struct FakeDashboard final : DashboardWindowControl {
    void showWindow() override {
        ++shows;
        // With canShow off the attempt is still counted but the window stays hidden, which is how
        // a dashboard that fails to come up is imitated.
        if (canShow) visible = true;
    }
    bool isWindowVisible() const override { return visible; }
    bool isWindowOnScreen() const override { return visible; }
    bool canShow = true;
    bool visible = false;
    int shows = 0;
};

struct FakeOnboarding final : OnboardingWindowControl {
    explicit FakeOnboarding(std::vector<std::string>& calls) : calls(calls) {}
    void replay() override { calls.push_back("replay"); }
    void showBatteryControlSetup() override { calls.push_back("battery control"); }
    // A reference to the fixture's list, because the factories hand these objects over as
    // unique_ptr and the test keeps no pointer to them. The fixture declares the list before the
    // handler, so it outlives them.
    std::vector<std::string>& calls;
};

struct FakeWizard final : MCPSetupWizardControl {
    explicit FakeWizard(std::vector<std::string>& calls) : calls(calls) {}
    void reset() override { calls.push_back("reset"); }
    void bringToFront() override { calls.push_back("front"); }
    std::vector<std::string>& calls;
};

class NavigationRequestsTest : public ::testing::Test {
protected:
    NavigationRequestsTest() {
        NavigationRequests::Windows windows;
        windows.dashboard = &dashboard;
        windows.popoverShown = [this] { return popoverShown; };
        windows.closePopover = [this] { popoverShown = false; ++popoverCloses; };
        windows.makeOnboarding = [this] {
            ++onboardingWindows;
            return std::make_unique<FakeOnboarding>(calls);
        };
        windows.makeMCPSetupWizard = [this] {
            ++wizardWindows;
            return std::make_unique<FakeWizard>(calls);
        };
        windows.activation = &activation;
        // The dashboard answers requests that arrive while it is shown.
        settingsRequests = notifications.addObserver(pelmoxOpenSettings, [this](const Notification& request) {
            // When a request opens the dashboard, the window is still hidden as this observer sees
            // the first post, so only the re-posted copy is recorded.
            if (dashboard.visible) dashboardSettingsRequests.push_back(request.payload);
        });
        navigation = std::make_unique<NavigationRequests>(notifications, mainQueue, std::move(windows));
    }
    void pumpAll() {
        // Queued work may queue more, so pumping goes on until a pass runs nothing. A request that
        // re-posted itself on each turn would never let this loop end.
        while (mainQueue->pump() > 0) {}
    }

    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    FakeDashboard dashboard;
    SimulatedApplicationActivation activation;
    bool popoverShown = false;
    int popoverCloses = 0, onboardingWindows = 0, wizardWindows = 0;
    std::vector<std::string> calls;
    std::vector<nlohmann::json> dashboardSettingsRequests;
    std::unique_ptr<NavigationRequests> navigation;
    // The last member is destroyed first, before the dashboard and the vector that its observer
    // uses.
    Subscription settingsRequests;
};

TEST_F(NavigationRequestsTest, SettingsGoToTheWindowThatIsShownOrOpenTheDashboardOnce) {
    const nlohmann::json section = {{"scrollTo", "battery"}};
    // Only the popover shown: it answers the request itself.
    popoverShown = true;
    notifications.post(pelmoxOpenSettings, section);
    pumpAll();
    EXPECT_EQ(dashboard.shows, 0);

    // No window: the dashboard opens and then gets the request once, with its user info.
    popoverShown = false;
    notifications.post(pelmoxOpenSettings, section);
    // No pump has run yet: the window is opened inside the post, and only the repeat of the
    // request waits for the queue.
    EXPECT_EQ(dashboard.shows, 1);
    EXPECT_TRUE(dashboardSettingsRequests.empty()) << "re-posted on the main queue";
    pumpAll();
    EXPECT_EQ(dashboardSettingsRequests, std::vector<nlohmann::json>{section});

    // The dashboard open: it answers; no second window and no re-post.
    notifications.post(pelmoxOpenSettings, section);
    pumpAll();
    EXPECT_EQ(dashboard.shows, 1);
    EXPECT_EQ(dashboardSettingsRequests.size(), 2u);
}

// With no dashboard to show, a re-post would come straight back here on every turn.
TEST_F(NavigationRequestsTest, ADashboardThatDoesNotComeUpIsNotAskedAgain) {
    dashboard.canShow = false;
    notifications.post(pelmoxOpenSettings);
    // A single pump instead of pumpAll: zero jobs proves that no re-post was queued, and an
    // endless re-post would fail here instead of hanging the test.
    EXPECT_EQ(mainQueue->pump(), 0u);
    EXPECT_EQ(dashboard.shows, 1);
}

TEST_F(NavigationRequestsTest, DashboardAndDismissCloseTheShownPopoverOnTheMainQueue) {
    popoverShown = true;
    notifications.post(pelmoxOpenDashboard);
    EXPECT_EQ(dashboard.shows, 0) << "carried over to the main queue";
    pumpAll();
    EXPECT_EQ(popoverCloses, 1);
    EXPECT_EQ(dashboard.shows, 1);

    notifications.post(pelmoxDismissPopover);
    pumpAll();
    EXPECT_EQ(popoverCloses, 1) << "nothing to close";
    popoverShown = true;
    notifications.post(pelmoxDismissPopover);
    pumpAll();
    EXPECT_EQ(popoverCloses, 2);
}

TEST_F(NavigationRequestsTest, SetUpWindowsAreMadeOnceAndPutInTheRequestedMode) {
    // Names are repeated on purpose. A second request must reuse the window made for the first and
    // still switch its mode, so five posts create two windows but leave seven entries in the call
    // list.
    for (const char* name : {pelmoxLaunchBatteryControlSetup, pelmoxLaunchBatteryControlSetup,
                             pelmoxLaunchSetupWizard, pelmoxLaunchMCPSetup, pelmoxLaunchMCPSetup}) {
        notifications.post(name);
    }
    pumpAll();
    EXPECT_EQ(onboardingWindows, 1);
    EXPECT_EQ(wizardWindows, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"battery control", "battery control", "replay", "reset", "front",
                                               "reset", "front"}));
    EXPECT_EQ(activation.activations(), 2);
}

TEST_F(NavigationRequestsTest, RequestsQueuedBeforeTheHandlerWentAreDropped) {
    notifications.post(pelmoxOpenDashboard);
    // The handler goes while its job is still in the queue. Pumping afterwards runs the queue
    // without it, so the job must not reach into the destroyed object.
    navigation.reset();
    pumpAll();
    EXPECT_EQ(dashboard.shows, 0);
}

}  // namespace
}  // namespace pelmox
