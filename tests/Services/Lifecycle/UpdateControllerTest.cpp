/*
 * Drives the update controller through simulated updater, notifier and activation objects, on a
 * virtual clock and a main queue that the test pumps by hand. Tests call create() to hand the
 * shared fixture fields to a new controller, then act through the controller or directly on the
 * updater, and read the outcome from the counters of the simulated objects. Work posted to the
 * main queue waits until pump() or advance() runs it, so an expectation placed before that call
 * sees the earlier state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/Desktop/SimulatedApplicationActivation.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedUpdater.h"
#include "Services/Lifecycle/UpdateController.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Key and feed are both needed: the table in NeedsARealKeyAndAnHttpsFeed shows that leaving out
// either one, or using plain http, makes isConfigured false, and the controller then leaves the
// updater dormant.
ApplicationInfo configuredInfo() {
    ApplicationInfo info;
    info.updatePublicKey = "c2lnbmluZy1rZXk=";
    info.updateFeedURL = "https://updates.example.org/feed.xml";
    return info;
}

// The controller is built by create() and not in a SetUp, so that a test can first start the
// updater, replace it, register an observer or choose the activation policy.
class UpdateControllerTest : public ::testing::Test {
protected:
    // A second call replaces the activation object and the controller but passes on the same
    // updater and notifier. A loop that wants counters starting at zero has to assign new ones
    // before calling it.
    void create(ApplicationInfo info = configuredInfo(), ActivationPolicy policy = ActivationPolicy::accessory) {
        activation = std::make_shared<SimulatedApplicationActivation>(policy);
        UpdateController::Environment env;
        env.updater = updater;
        env.notifier = notifier;
        env.activation = activation;
        env.mainQueue = mainQueue;
        env.clock = clock;
        // Settings and notifications go in as plain pointers to fixture members, so these must
        // outlive the controller.
        env.settings = &settings;
        env.notifications = &notifications;
        env.info = std::move(info);
        controller = UpdateController::create(std::move(env));
    }

    // Advances the clock and runs what it posted.
    void advance(Duration delta) {
        // The clock moves first: pumping before it would leave the work posted by this step in the
        // queue until the next advance.
        clock->advance(delta);
        mainQueue->pump();
    }

    // The order of declaration matters: defaults needs the folder and settings needs defaults.
    // Destruction runs the other way, so the fixture lets go of the controller before the objects
    // it points to.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedUpdater> updater = std::make_shared<SimulatedUpdater>();
    std::shared_ptr<SimulatedNotifier> notifier = std::make_shared<SimulatedNotifier>();
    // Null until create() runs, as is the controller below.
    std::shared_ptr<SimulatedApplicationActivation> activation;
    std::shared_ptr<UpdateController> controller;
};

TEST(UpdateControllerConfiguration, NeedsARealKeyAndAnHttpsFeed) {
    struct Case {
        const char* name;
        std::optional<std::string> key;
        std::optional<std::string> feed;
        bool configured;
    };
    const Case cases[] = {
        {"key and https feed", "c2lnbmluZy1rZXk=", "https://updates.example.org/feed.xml", true},
        {"plain http feed", "c2lnbmluZy1rZXk=", "http://updates.example.org/feed.xml", false},
        {"no feed", "c2lnbmluZy1rZXk=", std::nullopt, false},
        {"feed without scheme", "c2lnbmluZy1rZXk=", "updates.example.org/https://", false},
        {"no key", std::nullopt, "https://updates.example.org/feed.xml", false},
        {"empty key", "", "https://updates.example.org/feed.xml", false},
        {"placeholder key", ApplicationInfo::updatePublicKeyPlaceholder, "https://updates.example.org/feed.xml", false},
    };
    for (const auto& c : cases) {
        ApplicationInfo info;
        info.updatePublicKey = c.key;
        info.updateFeedURL = c.feed;
        EXPECT_EQ(UpdateController::isConfigured(info), c.configured) << c.name;
    }
}

TEST_F(UpdateControllerTest, UnconfiguredBuildLeavesTheUpdaterDormant) {
    // Capturing starts before create(), so that a notice written while the controller is being
    // made is counted too. Exactly one is expected, although three controller methods are called
    // afterwards.
    LogCapture logs;
    create(ApplicationInfo{});
    controller->bootstrap();
    controller->checkForUpdates();
    controller->setAutoUpdatesEnabled(true);
    // Ten seconds is well past the three-second launch check, so a check scheduled by mistake
    // would show in the counters.
    advance(10s);

    EXPECT_FALSE(updater->started());
    EXPECT_FALSE(controller->canCheckForUpdates.get());
    EXPECT_FALSE(controller->autoUpdatesEnabled.get());
    EXPECT_EQ(updater->userChecks() + updater->backgroundChecks(), 0);
    EXPECT_EQ(logs.count(LogLevel::notice, "updater dormant"), 1u);
}

TEST_F(UpdateControllerTest, ConfiguredBuildStartsTheUpdaterAndChecksThreeSecondsAfterLaunch) {
    create();
    EXPECT_TRUE(updater->started());
    EXPECT_TRUE(controller->canCheckForUpdates.get());

    controller->bootstrap();
    // 2900 ms leaves the check pending, and the next 100 ms complete the 3000 ms at which it is
    // due.
    advance(2900ms);
    EXPECT_EQ(updater->backgroundChecks(), 0);
    advance(100ms);
    EXPECT_EQ(updater->backgroundChecks(), 1);
}

TEST_F(UpdateControllerTest, LaunchCheckIsDroppedWhenTheControllerIsGone) {
    create();
    controller->bootstrap();
    // Drops the fixture's reference while the launch check is pending. Scheduled work that kept
    // the controller alive would still make the check at 3 s, inside the 5 s that follow.
    controller.reset();
    advance(5s);
    EXPECT_EQ(updater->backgroundChecks(), 0);
}

TEST_F(UpdateControllerTest, BackgroundUpdateShowsAWindowOnlySoonAfterLaunchAndAsADockApplication) {
    struct Case {
        const char* name;
        ActivationPolicy policy;
        Duration foundAfter;
        bool window;
    };
    // A window needs both conditions: the second row fails on time alone and the third on policy
    // alone. The clock is not reset between rows, so foundAfter counts from that row's create():
    // the second row begins at 60 s and ends at 190 s.
    const Case cases[] = {
        {"dock app at 60 s", ActivationPolicy::regular, 60s, true},
        {"dock app at 130 s", ActivationPolicy::regular, 130s, false},
        {"menu-bar app at 60 s", ActivationPolicy::accessory, 60s, false},
    };
    for (const auto& c : cases) {
        // New objects for each row, because the counts below are per row and would otherwise
        // include the window or notification of the row before.
        updater = std::make_shared<SimulatedUpdater>();
        notifier = std::make_shared<SimulatedNotifier>();
        create(configuredInfo(), c.policy);
        // The offer has to come before the check; without one the check ends as "no update
        // available".
        updater->offerUpdate(UpdateOffer{"2.4.1"});
        advance(c.foundAfter);
        updater->checkForUpdatesInBackground();

        EXPECT_EQ(activation->activations(), c.window ? 1 : 0) << c.name;
        EXPECT_EQ(updater->floatRequests(), c.window ? 1 : 0) << c.name;
        const auto delivered = notifier->delivered();
        // An assertion that leaves the test, since delivered[0] is read below and must exist.
        ASSERT_EQ(delivered.size(), c.window ? 0u : 1u) << c.name;
        if (c.window) continue;
        EXPECT_EQ(delivered[0].identifier, "pelmox.update.available");
        EXPECT_EQ(delivered[0].categoryIdentifier, "pelmox.update.available");
        EXPECT_EQ(delivered[0].title, "A new version of Pelmox is available");
        EXPECT_EQ(delivered[0].body, "Version 2.4.1 is ready to install.");
        EXPECT_EQ(notifier->authorizationRequests(), 1) << c.name;
    }
}

TEST_F(UpdateControllerTest, AttendingToTheUpdateRemovesItsNotification) {
    create();
    updater->offerUpdate(UpdateOffer{"2.4.1"});
    // The accessory policy is enough to lead to a notification instead of a window; the 200 s put
    // the update outside the launch period as well.
    advance(200s);
    updater->checkForUpdatesInBackground();
    ASSERT_EQ(notifier->delivered().size(), 1u);
    updater->giveUserAttention();
    EXPECT_TRUE(notifier->delivered().empty());
}

TEST_F(UpdateControllerTest, UserCheckClosesThePopoverAndBringsTheAppForwardUntilTheSessionEnds) {
    int dismissals = 0;
    const auto observer = notifications.addObserver("PelmoxDismissPopover", [&](const Notification&) { ++dismissals; });
    create();
    updater->offerUpdate(UpdateOffer{"2.4.1"});

    // Only queues the request. Closing the popover, promoting the app and starting the check are
    // looked for after the pump.
    controller->checkForUpdates();
    EXPECT_EQ(updater->userChecks(), 0) << "the check waits for the main queue";
    mainQueue->pump();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(updater->userChecks(), 1);
    EXPECT_EQ(activation->activationPolicy(), ActivationPolicy::regular);
    EXPECT_GE(activation->activations(), 1);
    EXPECT_TRUE(notifier->delivered().empty());

    updater->finishSession();
    EXPECT_EQ(activation->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(UpdateControllerTest, RestoresThePolicyOnlyWhenItPromotedIt) {
    struct Case {
        const char* name;
        ActivationPolicy before;
        bool showInDock;
        ActivationPolicy after;
    };
    // The second row starts as accessory, is promoted for the session and then stays regular
    // because showInDock is on. The third row was regular from the start, so showInDock being off
    // must not demote it: the setting counts only after a promotion.
    const Case cases[] = {
        {"menu-bar app returns to accessory", ActivationPolicy::accessory, false, ActivationPolicy::accessory},
        {"promoted app follows showInDock", ActivationPolicy::accessory, true, ActivationPolicy::regular},
        {"dock app is left alone", ActivationPolicy::regular, false, ActivationPolicy::regular},
    };
    for (const auto& c : cases) {
        // Settings live on from row to row, so each row writes its own value.
        settings.settings.modify([&](PelmoxSettings& s) { s.showInDock = c.showInDock; });
        updater = std::make_shared<SimulatedUpdater>();
        create(configuredInfo(), c.before);
        updater->offerUpdate(UpdateOffer{"2.4.1"});
        controller->checkForUpdates();
        mainQueue->pump();
        // The first and third rows would end correctly even without a promotion, so the policy
        // during the session is checked too.
        EXPECT_EQ(activation->activationPolicy(), ActivationPolicy::regular) << c.name;
        updater->finishSession();
        EXPECT_EQ(activation->activationPolicy(), c.after) << c.name;
    }
}

TEST_F(UpdateControllerTest, PinsUpdateWindowsEveryFourHundredMillisecondsForAtMostFortySteps) {
    // A dock application just after launch takes the window path; as accessory the update would
    // become a notification and request no floating.
    create(configuredInfo(), ActivationPolicy::regular);
    updater->offerUpdate(UpdateOffer{"2.4.1"});
    updater->checkForUpdatesInBackground();
    EXPECT_EQ(updater->floatRequests(), 1);
    advance(399ms);
    EXPECT_EQ(updater->floatRequests(), 1);
    advance(1ms);
    EXPECT_EQ(updater->floatRequests(), 2);
    // The first request comes at once and the others 400 ms apart, so the 40th is due after 39
    // intervals, at 15.6 s. Two have been made here, and 60 more rounds would give 62 without the
    // cap.
    for (int i = 0; i < 60; ++i) advance(400ms);
    EXPECT_EQ(updater->floatRequests(), 40);
}

TEST_F(UpdateControllerTest, ANewScanSupersedesTheRunningOneAndTheSessionsEndStopsIt) {
    create();
    updater->offerUpdate(UpdateOffer{"2.4.1"});
    controller->checkForUpdates();
    mainQueue->pump();
    // The check starts a scan and showing the update starts the next; only that one goes on.
    EXPECT_EQ(updater->floatRequests(), 2);
    // One more request, from 2 to 3. If the first scan were still running alongside the second,
    // this step would give 4.
    advance(400ms);
    EXPECT_EQ(updater->floatRequests(), 3);
    updater->finishSession();
    // Five more intervals would bring a live scan to 8.
    for (int i = 0; i < 5; ++i) advance(400ms);
    EXPECT_EQ(updater->floatRequests(), 3);
}

TEST_F(UpdateControllerTest, EnablingAutomaticUpdatesChecksAtOnceAndDisablingDoesNot) {
    create();
    // The check is counted without a pump or an advance, so it is made within the call.
    // bootstrap() is never called here, which keeps the launch check out of the count.
    controller->setAutoUpdatesEnabled(true);
    EXPECT_TRUE(controller->autoUpdatesEnabled.get());
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_EQ(updater->backgroundChecks(), 1);

    controller->setAutoUpdatesEnabled(false);
    EXPECT_FALSE(controller->autoUpdatesEnabled.get());
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
    EXPECT_EQ(updater->backgroundChecks(), 1);
}

TEST_F(UpdateControllerTest, MirrorsTheUpdatersSwitchesAsTheyChange) {
    // The switch is already on before the controller exists, so it has to read the present value;
    // one that merely listened for changes would still show false.
    updater->start();
    updater->setAutomaticallyChecksForUpdates(true);
    create();
    EXPECT_TRUE(controller->autoUpdatesEnabled.get());
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(controller->autoUpdatesEnabled.get());
}

TEST_F(UpdateControllerTest, NoUpdateFoundIsInformationOtherFailuresAreErrors) {
    create();
    // Made after create(), so that messages from start-up stay out of the counts. No offer is set,
    // which makes the check below find nothing.
    LogCapture logs;
    updater->checkForUpdatesInBackground();
    EXPECT_EQ(logs.count(LogLevel::info, "update check finished: no update available"), 1u);
    EXPECT_EQ(logs.count(LogLevel::error), 0u);

    // Reports a failed cycle directly, without a check; the log line must carry both the kind of
    // check and the error's message.
    updater->finishCycle(UpdateCheckKind::userInitiated, UpdaterError{2001, "The feed could not be read."});
    EXPECT_EQ(logs.count(LogLevel::error, "update cycle failed for user-initiated check: The feed could not be read."),
              1u);
}

}  // namespace
}  // namespace pelmox
