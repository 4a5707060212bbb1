/*
 * Feeds combinations of popover, dashboard and application activity into the polling state and
 * checks what comes out: the view model's visibility flags, the polling interval, and the effects
 * to refresh and to start the trackers. The effects are closures that store their last argument or
 * count calls in the fixture. One test checks the result of each combination, the other the
 * transitions between them, since a refresh depends on what the previous update said.
 */
#include <gtest/gtest.h>

#include <memory>

#include "App/Wiring/PollingState.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

class PollingStateTest : public ::testing::Test {
  protected:
    PollingStateTest() {
        PowerViewModel::Environment environment;
        environment.clock = std::make_shared<VirtualClock>();
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        // Drops background work, so nothing the view model hands over here runs during a test.
        environment.background = [](std::function<void()>) {};
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
        // The two intervals differ so that the reported value tells which one was chosen.
        settings.settings.modify([](PelmoxSettings& s) {
            s.pollingInterval = 2;
            s.idlePollingInterval = 30;
        });
        PollingState::Effects effects;
        effects.setPopoverOpen = [this](bool open) { popoverOpen = open; };
        effects.setComponentCardVisible = [this](bool visible) { cardVisible = visible; };
        effects.setPollingInterval = [this](double seconds) { interval = seconds; };
        effects.pollSoon = [this] { ++polls; };
        effects.startEnergyTrackers = [this] { ++trackerStarts; };
        polling = std::make_unique<PollingState>(*viewModel, settings, std::move(effects));
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter notifications;
    std::unique_ptr<PowerViewModel> viewModel;
    std::unique_ptr<PollingState> polling;
    bool popoverOpen = false, cardVisible = false;
    double interval = 0;
    int polls = 0, trackerStarts = 0;
};

TEST_F(PollingStateTest, Table) {
    // The presence is given as popover, dashboard, application active. The UI is visible when
    // either window is, and active when the application is active as well; only then is the
    // interval 2 instead of 30.
    struct Case {
        const char* name;
        PollingState::Presence presence;
        bool uiVisible, uiActive, dashboardVisible, dashboardActive, popoverVisible;
        double interval;
    } cases[] = {
        {"nothing shown", {false, false, true}, false, false, false, false, false, 30},
        {"popover while inactive", {true, false, false}, true, false, false, false, true, 30},
        {"covered dashboard", {false, false, true}, false, false, false, false, false, 30},
        {"both shown, active", {true, true, true}, true, true, true, true, true, 2},
        {"both shown, inactive", {true, true, false}, true, false, true, false, true, 30},
        {"dashboard alone, active", {false, true, true}, true, true, true, true, false, 2},
    };
    // The rows share one polling state, so a flag raised by one row has to be lowered again by a
    // later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        polling->update(c.presence);
        EXPECT_EQ(viewModel->uiVisible.get(), c.uiVisible);
        EXPECT_EQ(viewModel->uiActive.get(), c.uiActive);
        EXPECT_EQ(viewModel->dashboardVisible.get(), c.dashboardVisible);
        EXPECT_EQ(viewModel->dashboardActive.get(), c.dashboardActive);
        EXPECT_EQ(viewModel->popoverVisible.get(), c.popoverVisible);
        // The effect follows uiActive and not the popover itself: the last row has no popover, yet
        // an active dashboard makes it true. An inactive popover makes it false.
        EXPECT_EQ(popoverOpen, c.uiActive);
        EXPECT_EQ(cardVisible, c.uiVisible);
        EXPECT_EQ(interval, c.interval);
    }
    EXPECT_EQ(trackerStarts, 6) << "every call starts the trackers";
}

// A refresh is due when the UI becomes visible or becomes active. The first update does both at
// once and still asks for one poll.
TEST_F(PollingStateTest, OneRefreshPerActivation) {
    polling->update({true, false, true});
    EXPECT_EQ(polls, 1) << "became visible and active";
    polling->update({true, false, true});
    EXPECT_EQ(polls, 1) << "nothing new";
    polling->update({true, false, false});
    EXPECT_EQ(polls, 1) << "going to the background refreshes nothing";
    polling->update({true, false, true});
    EXPECT_EQ(polls, 2) << "back in front with the popover still open";
    // Hiding everything resets the state, so the dashboard shown next counts as newly visible. It
    // refreshes even though the application is inactive.
    polling->update({false, false, true});
    polling->update({false, true, false});
    EXPECT_EQ(polls, 3) << "an uncovered dashboard counts as becoming visible";
}

}  // namespace
}  // namespace pelmox
