// The card's controller on a virtual clock: "Applying…" ended by one render at commit + 4 s, the
// toast that a newer one replaces, and what each button reaches and writes.

#include <gtest/gtest.h>

#include "ChargeLimitScene.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Popover/ChargeLimitSources.h"
#include "Views/Popover/PopoverEnvironment.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using gallery::ChargeLimitScene;

// Runs the card's controller against a scene of fakes and reads the outcome back through its
// toast, its model and the settings. The scene, the view model and the settings share one virtual
// clock, one queue and one store, so what a button writes shows up both in stored() and in the
// next model(). Tests act on the controller, move time with scene.advance, then compare text,
// recorded URLs and the number of renders asked for. The last test leaves the scene's own
// controller aside and builds a card through makeChargeLimitCardController.
class ChargeLimitCardControllerTest : public ::testing::Test {
protected:
    // The gate state is set before the controller exists and the counter is connected last, so
    // renders is still 0 when a test body begins and counts only what that body causes.
    ChargeLimitCardControllerTest() {
        scene.onAdapter(0, ChargeGateState::paused, 80);
        controller = scene.makeCardController();
        watching = controller->changed.connect([this] { ++renders; });
    }

    std::optional<std::string> toast() const { return controller->toast(); }
    PelmoxSettings stored() const { return settings.settings.get(); }

    // Declaration order matters from here down: each member is built from the ones above it, and
    // destruction runs the other way. The subscription, whose callback reaches renders through
    // this, is declared last and therefore goes first.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    ChargeLimitScene scene{settings};
    // Given the scene's clock, queue and notifications so that a card built from it lives on the
    // same virtual time as the rest of the fixture.
    PowerViewModel viewModel{settings,
                             {.clock = scene.clock, .mainQueue = scene.queue, .notifications = &scene.notifications}};
    std::shared_ptr<ChargeLimitCardController> controller;
    int renders = 0;
    Subscription watching;
};

TEST_F(ChargeLimitCardControllerTest, ApplyingEndsByOneRenderFourSecondsAfterTheLastCommit) {
    controller->chargeLimitCommitted();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(controller->model().pill.text, "Applying…");
    scene.advance(2s);
    controller->chargeLimitCommitted();
    EXPECT_EQ(renders, 2);
    scene.advance(2s);
    // The time is now 4 s, where the first commit alone would have ended. The second commit, made
    // at 2 s, moved the end to 6 s, so a render here would mean the old deadline still fires.
    EXPECT_EQ(renders, 2) << "the first commit's deadline was moved by the second";
    scene.advance(1900ms);
    EXPECT_TRUE(controller->applying()) << "3.9 s after the last commit";
    EXPECT_EQ(renders, 2);
    scene.advance(100ms);
    EXPECT_EQ(renders, 3) << "exactly one render at commit + 4 s, with nothing else changing";
    EXPECT_FALSE(controller->applying());
    EXPECT_EQ(controller->model().pill.text, "Limited at 80%");
    // Neither commit leaves a timer waiting on the clock once the state has ended.
    EXPECT_EQ(scene.clock->pendingCount(), 0u);
}

TEST_F(ChargeLimitCardControllerTest, ANewerToastReplacesTheOlderAndStaysAFullFourSeconds) {
    // Makes the scene's opening of Battery Settings report failure, which is what raises the first
    // toast.
    scene.batterySettingsOpen = false;
    controller->openBatterySettings();
    EXPECT_EQ(toast(), "Couldn't open Battery Settings — open System Settings manually and look for Battery.");
    scene.advance(3s);
    scene.urls->refusedPrefixes = {"x-apple.systempreferences:"};
    controller->openSoftwareUpdate();
    EXPECT_EQ(toast(), "Couldn't open Software Update — open System Settings → General → Software Update manually.");
    // Now at 6 s: the first toast, shown at 0 s, would have ended at 4 s, while the second, shown
    // at 3 s, lasts until 7 s. An end that cleared whatever toast is present would fail here.
    scene.advance(3s);
    EXPECT_TRUE(toast()) << "the first toast's end does not clear the second";
    scene.advance(1s);
    EXPECT_FALSE(toast());
    EXPECT_FALSE(stored().chargeLimitLastBreadcrumbShownAt) << "a failed opening stamps nothing";
}

TEST_F(ChargeLimitCardControllerTest, OpeningBatterySettingsHidesTheBreadcrumbForAWeek) {
    EXPECT_TRUE(controller->model().showsBreadcrumb);
    controller->openBatterySettings();
    EXPECT_EQ(scene.batterySettingsOpened, 1);
    // The stamp is taken from the virtual clock, which stands still between advances, so it can be
    // compared for exact equality.
    EXPECT_EQ(stored().chargeLimitLastBreadcrumbShownAt, scene.clock->now());
    EXPECT_FALSE(controller->model().showsBreadcrumb);
    // A week is 7 × 86,400 = 604,800 s; this goes one second past it, so the test does not settle
    // what happens at exactly one week.
    scene.advance(std::chrono::seconds(604'801));
    EXPECT_TRUE(controller->model().showsBreadcrumb);
    EXPECT_FALSE(toast());
}

TEST_F(ChargeLimitCardControllerTest, TheShortcutSheetRunsTheChosenPercentage) {
    controller->requestShortcutSheet();
    EXPECT_TRUE(controller->showsShortcutSheet());
    // Choosing both closes the sheet and opens the URL, with the percentage passed as input and
    // the spaces of the Shortcut's name written as %20.
    controller->shortcutChosen(80);
    EXPECT_FALSE(controller->showsShortcutSheet());
    EXPECT_EQ(scene.urls->opened.back(), "shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=80");
    EXPECT_FALSE(toast());

    controller->requestShortcutSheet();
    controller->shortcutCancelled();
    EXPECT_FALSE(controller->showsShortcutSheet());
    EXPECT_EQ(scene.urls->opened.size(), 1u) << "cancelling runs nothing";

    // A refused URL is still recorded in opened, which is why the attempt with 100 can be checked
    // below even though it fails and ends in a toast.
    scene.urls->refusedPrefixes = {"shortcuts:"};
    controller->requestShortcutSheet();
    controller->shortcutChosen(100);
    EXPECT_EQ(scene.urls->opened.back(), "shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=100");
    EXPECT_EQ(toast(),
              "Couldn't run the Shortcut — open the Shortcuts app and confirm \"Set Charge Limit\" is installed.");
}

TEST_F(ChargeLimitCardControllerTest, ChargeToFullNowAndSoftwareUpdate) {
    controller->chargeToFullNow();
    EXPECT_EQ(scene.chargeToFullRequests, 1);
    EXPECT_FALSE(toast());
    scene.chargeToFullOpens = false;
    controller->chargeToFullNow();
    EXPECT_EQ(toast(), "Couldn't reach Battery Settings — try Open Battery Settings instead.");
    // Looked at after one success and one failure: charging to full never stamps the breadcrumb,
    // unlike a successful opening of Battery Settings.
    EXPECT_FALSE(stored().chargeLimitLastBreadcrumbShownAt);

    controller->openSoftwareUpdate();
    EXPECT_EQ(scene.urls->opened.back(), "x-apple.systempreferences:com.apple.preferences.softwareupdate");
}

TEST_F(ChargeLimitCardControllerTest, TheConflictChipOpensTheRivalApplicationOrTheSystemsLimit) {
    // The report says the application is installed, but the scene knows no path for it yet, so the
    // controller has nothing to open and explains that in a toast.
    scene.conflicts.send(ConflictReport{.aldenteInstalled = true});
    controller->openConflict();
    EXPECT_EQ(toast(), "Conflicting app isn't installed in the usual location — find it in the file manager to open it.");
    EXPECT_TRUE(scene.urls->opened.empty());

    // Applications are looked up by bundle identifier. The path found becomes a file URL, so the
    // space in its name has to be encoded.
    scene.applications->applications["com.apphousekitchen.aldente-charge-limiter"] = "/Applications/Al Dente.app";
    controller->openConflict();
    EXPECT_EQ(scene.urls->opened.back(), "file:///Applications/Al%20Dente.app");
    scene.urls->refusedPrefixes = {"file:"};
    controller->openConflict();
    EXPECT_EQ(toast(), "Couldn't open the conflicting app — it may have been uninstalled. Restart Pelmox to re-check.");

    scene.conflicts.send(ConflictReport{.nativeLimitActive = true});
    scene.batterySettingsOpen = false;
    // Lets the toast from the refused file URL run out first. Otherwise it would still be showing
    // at the last check and hide whether this opening reported anything.
    scene.advance(4s);
    controller->openConflict();
    // The request is counted although the scene was told to let it fail, so the missing toast
    // below means silence after a failure, not a request that was never made.
    EXPECT_EQ(scene.batterySettingsOpened, 1);
    EXPECT_FALSE(toast()) << "the system limit's button reports nothing";
}

TEST_F(ChargeLimitCardControllerTest, NotNowAndSetUpReachTheSettingsAndTheApplication) {
    int setUps = 0;
    auto observer =
        scene.notifications.addObserver(pelmoxLaunchBatteryControlSetup, [&](const Notification&) { ++setUps; });
    EXPECT_EQ(controller->model().callToAction, ChargeLimitCardCallToAction::advancedControl);
    controller->setUpBatteryControl();
    EXPECT_EQ(setUps, 1);
    controller->postponeAdvancedControl();
    EXPECT_EQ(stored().chargeLimitAdvancedCTADismissedAt, scene.clock->now());
    EXPECT_EQ(controller->model().callToAction, ChargeLimitCardCallToAction::none);
    // 30 days × 86,400 = 2,592,000 s. The invitation is back at exactly that age, so the limit
    // itself already counts as elapsed.
    scene.advance(std::chrono::seconds(2'592'000));
    EXPECT_EQ(controller->model().callToAction, ChargeLimitCardCallToAction::advancedControl);
}

TEST_F(ChargeLimitCardControllerTest, OnlyCrossingTheExpandedWidthAsksForARender) {
    controller->setContentWidth(400);
    // The controller starts out expanded, so 400 crosses nothing and asks for no render.
    EXPECT_EQ(renders, 0);
    controller->setContentWidth(359.5);
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(controller->model().expanded);
    // The threshold belongs to the expanded side: 359.5 is narrow, 360 is not.
    controller->setContentWidth(360);
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(controller->model().expanded);
}

// Built from the application's services as the program wires them: the system's battery URLs
// through the workspace, nothing at all while the developer sandbox stands in.
TEST_F(ChargeLimitCardControllerTest, FromTheApplicationsServicesChargeToFullFallsBackAndRespectsTheSandbox) {
    // Captured by reference below, so flipping it later changes what the already built controller
    // sees at its next call.
    bool sandboxOn = false;
    const auto system = std::make_shared<ChargeLimitController>(
        scene.urls, [&] { return sandboxOn; }, nullptr);
    PopoverServices services;
    EXPECT_EQ(makeChargeLimitCardController(viewModel, settings, scene.notifications, services), nullptr)
        << "no charge-gate reader: no card";
    services.chargeGateReader = scene.gate;
    services.mainQueue = scene.queue;
    services.clock = scene.clock;
    services.urls = scene.urls;
    // Both lambdas hold the shared pointer by value, which keeps the system controller alive for
    // as long as the callbacks exist.
    services.openBatterySettings = [system] { return system->openSystemBatterySettings(); };
    services.chargeToFullNow = [system] { return system->openChargeToFullNow(); };
    const auto card = makeChargeLimitCardController(viewModel, settings, scene.notifications, services);
    ASSERT_NE(card, nullptr);

    card->chargeToFullNow();
    EXPECT_EQ(scene.urls->opened, std::vector<std::string>{"x-apple-battery://chargeToFullNow"});
    // Only the direct battery URL is refused now, so the request falls through to the settings
    // pane. That one opens, and so no toast follows.
    scene.urls->refusedPrefixes = {"x-apple-battery:"};
    card->chargeToFullNow();
    EXPECT_EQ(scene.urls->opened.back(), "x-apple.systempreferences:com.apple.Battery-Settings.extension");
    EXPECT_FALSE(card->toast());

    // This shorter prefix matches both the battery URL and the settings URL, leaving no route that
    // could succeed.
    scene.urls->refusedPrefixes = {"x-apple"};
    sandboxOn = true;
    scene.urls->opened.clear();
    card->chargeToFullNow();
    EXPECT_TRUE(scene.urls->opened.empty()) << "the sandbox opens nothing";
    EXPECT_FALSE(card->toast()) << "and shows no toast";
    sandboxOn = false;
    // The refusals are unchanged and only the sandbox is off. The toast now appears, which proves
    // that the silence before came from the sandbox.
    card->chargeToFullNow();
    EXPECT_EQ(card->toast(), "Couldn't reach Battery Settings — try Open Battery Settings instead.");
}

}  // namespace
}  // namespace pelmox
