// The battery-control block of the settings panel over the helper manager on a virtual clock:
// what a failed enable shows and writes back, the banner's timers, the removal, the status row,
// "Try Again" during a running attempt, and the tuning rows' stored values.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Desktop/UrlOpener.h"
#include "Support/HelperManagerFixture.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Support/ScriptedAlerts.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/BatteryControlSettingsController.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using Pane = BatteryControlSettingsController;

// Records each address and reports success, so a test can check what would have been opened
// without leaving the process.
class OpenedUrls final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

class BatteryControlPaneTest : public HelperManagerTest {
protected:
    // The manager comes first because the services and the pane both take it, and the services are
    // filled in before the panel is built from them. The pane comes last, since it works on the
    // panel it is given.
    void SetUp() override {
        makeManager();
        services->helper = manager;
        services->clock = clock;
        services->mainQueue = queue;
        services->alerts = &alerts;
        services->urls = urls;
        services->openBatterySettings = [this] {
            ++batterySettingsOpened;
            return true;
        };
        panel = std::make_unique<SettingsPanelController>(
            SettingsPanelController::Environment{settings, nullptr, notifications, services, queue}, std::nullopt,
            [] {});
        pane = std::make_unique<Pane>(*panel, manager, clock, queue);
    }

    // Takes things down in the reverse order: the pane refers to the panel and must go first. The
    // services then let go of the manager before the base fixture tears down its own part.
    void TearDown() override {
        pane.reset();
        panel.reset();
        services->helper.reset();
        HelperManagerTest::TearDown();
    }

    bool storedWish() const { return settings.settings.get().batteryControlEnabled; }
    // Writes the setting directly instead of through the pane's switch, so a test can choose the
    // stored wish without asking for an enable.
    void setStoredWish(bool on) {
        settings.settings.modify([on](PelmoxSettings& record) { record.batteryControlEnabled = on; });
    }

    std::shared_ptr<SettingsPanelServices> services = std::make_shared<SettingsPanelServices>();
    ScriptedAlerts alerts;
    std::shared_ptr<OpenedUrls> urls = std::make_shared<OpenedUrls>();
    int batterySettingsOpened = 0;
    std::unique_ptr<SettingsPanelController> panel;
    std::unique_ptr<Pane> pane;
};

// Each case makes the enable fail in another way and names what the person sees: a banner, a sheet
// or neither. The stored wish must return to its value from before the attempt, which is not
// always off: in the last case it was on and stays on.
TEST_F(BatteryControlPaneTest, AFailedEnableShowsItsAnswerAndWritesTheWishBack) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool wishBefore;
        std::optional<std::string> banner;
        std::optional<HelperPermissionPayload> sheet;
    };
    const Case cases[] = {
        {"unsupported Mac", [&] { batteryControlAvailable = false; }, false,
         "This Mac doesn't support advanced battery control — it requires Apple Silicon with a built-in battery on "
         "macOS 14 or later.",
         std::nullopt},
        {"another tool", [&] { conflicts = ConflictReport{true, true, false, false}; }, false, std::nullopt,
         HelperPermissionPayload::conflictTool("AlDente", std::nullopt)},
        {"the system's own limit", [&] { systemLimit = 80; }, false, std::nullopt,
         HelperPermissionPayload::macosNativeSliderActive(80)},
        {"a launchd override that stays",
         [&] {
             service.registerErrors.push_back(std::make_exception_ptr(ServiceManagementError(5, "I/O error")));
             launchdOverride = true;
         },
         false, std::nullopt, std::nullopt},
        {"the wish was on already (helper in error)", [&] { batteryControlAvailable = false; }, true,
         "This Mac doesn't support advanced battery control — it requires Apple Silicon with a built-in battery on "
         "macOS 14 or later.",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged. Replacing the service also drops registration
        // errors left in its list, but takes its clock away, so that is set again. All this has to
        // come before arrange(), which may add an error of its own.
        batteryControlAvailable = true;
        conflicts.reset();
        systemLimit.reset();
        launchdOverride = false;
        service = FakeService{};
        service.clock = clock;
        c.arrange();
        setStoredWish(c.wishBefore);
        // Closes a sheet that the previous case may have left open, which would otherwise be
        // mistaken for this one's answer.
        pane->permissionCancel();
        pane->setSwitch(true);
        ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }, 30s));
        EXPECT_EQ(pane->enableError(), c.banner);
        EXPECT_EQ(pane->permissionPayload(), c.sheet);
        EXPECT_EQ(storedWish(), c.wishBefore);
        // The switch follows the helper and not the setting, so it is off even in the case where
        // the stored wish is on.
        EXPECT_FALSE(pane->switchOn());
        // Long enough for the banner's timer to run out. Where no banner was shown, this only
        // confirms that none appears late.
        run(7s);
        EXPECT_EQ(pane->enableError(), std::nullopt);
    }
}

TEST_F(BatteryControlPaneTest, TheSheetsPrimaryOpensWhatThePayloadNamesAndClosesIt) {
    // The sheet for another tool carries no address here, so its primary button has nothing to
    // open and only closes the sheet.
    conflicts = ConflictReport{true, true, false, false};
    pane->setSwitch(true);
    ASSERT_TRUE(runUntil([&] { return pane->permissionPayload().has_value(); }));
    pane->permissionPrimary();
    EXPECT_FALSE(pane->permissionPayload());
    EXPECT_TRUE(urls->opened.empty()) << "no URL for the tool: nothing opens";

    conflicts.reset();
    systemLimit = 90;
    pane->setSwitch(true);
    ASSERT_TRUE(runUntil([&] { return pane->permissionPayload().has_value(); }));
    pane->permissionPrimary();
    EXPECT_EQ(batterySettingsOpened, 1);
    EXPECT_FALSE(pane->permissionPayload());
    // Both obstacles are found before the service is asked to register, and closing the sheet
    // starts no new attempt, so the count stays at zero for the whole test.
    EXPECT_EQ(service.registerCalls, 0) << "neither answer retries the enable";
}

// A timer clears the banner only if the text it was started for is still showing. The first starts
// at 0 s and the second about 3 s later, so at 6.5 s the first has run out and the second has not.
TEST_F(BatteryControlPaneTest, AnOlderBannerTimerLeavesANewerTextAlone) {
    batteryControlAvailable = false;
    pane->setSwitch(true);
    pump();
    const auto first = pane->enableError();
    ASSERT_TRUE(first);
    run(3s);
    // A newer, different text three seconds later.
    batteryControlAvailable = true;
    // Another kind of failure than the first one, so that the banner gets a different text. The
    // ASSERT_NE below makes sure of that, as the test would prove nothing with equal texts.
    service.statusAfterRegister = HelperServiceStatus::notFound;
    service.registerErrors.push_back(std::make_exception_ptr(RegistrationRefused::nonInstalledLocation("/tmp/P")));
    pane->setSwitch(true);
    ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }));
    const auto second = pane->enableError();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    run(3500ms);
    EXPECT_EQ(pane->enableError(), second) << "the first timer found another text";
    run(3s);
    EXPECT_EQ(pane->enableError(), std::nullopt);
}

// Timers compare texts and not attempts. When the same failure is shown again at 3 s, the first
// timer takes it for its own, so by 6.5 s the banner is gone although its second showing is only
// 3.5 s old.
TEST_F(BatteryControlPaneTest, TheSameTextTwiceGoesWithTheFirstTimer) {
    batteryControlAvailable = false;
    pane->setSwitch(true);
    pump();
    run(3s);
    pane->setSwitch(true);
    pump();
    ASSERT_TRUE(pane->enableError());
    run(3500ms);
    EXPECT_EQ(pane->enableError(), std::nullopt);
}

// Waiting for the person's approval is not a failure: the wish stays stored and the helper counts
// as enabled, unlike the failed enables, which write the wish back. The way forward is the login
// items page, so that button is offered and the reset is not.
TEST_F(BatteryControlPaneTest, ApprovalPendingKeepsTheSwitchOnAndShowsTheTuningRows) {
    service.statusAfterRegister = HelperServiceStatus::requiresApproval;
    pane->setSwitch(true);
    ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }));
    EXPECT_TRUE(pane->switchOn());
    EXPECT_TRUE(pane->helperEnabled());
    EXPECT_EQ(pane->statusText(), Pane::awaitingApprovalText);
    EXPECT_EQ(pane->statusColor(), ThemeColors::yellow());
    EXPECT_TRUE(pane->showsOpenLoginItems());
    EXPECT_FALSE(pane->showsResetHelper());
    pane->openLoginItems();
    EXPECT_EQ(urls->opened, std::vector<std::string>{HelperManager::loginItemsSettingsURL});
    EXPECT_TRUE(storedWish());
}

// Sets the manager's observables directly, without running an attempt, to show that the row is
// derived from them each time it is read.
TEST_F(BatteryControlPaneTest, TheStatusLineFollowsTheHelper) {
    EXPECT_EQ(pane->statusText(), Pane::disabledText);
    EXPECT_EQ(pane->statusColor(), SystemColors::secondary());
    manager->status.set(HelperStatus::error("Helper connection lost. Try Reset Helper."));
    EXPECT_EQ(pane->statusText(), "Error: Helper connection lost. Try Reset Helper.");
    EXPECT_EQ(pane->statusColor(), ThemeColors::red());
    EXPECT_TRUE(pane->showsResetHelper());
    EXPECT_TRUE(pane->showsAdminPasswordCaption());
    EXPECT_FALSE(pane->switchOn());
    manager->status.set(HelperStatus::enabled());
    // Connecting takes precedence over the enabled status for text and colour, but the switch
    // stays on. Once connecting ends, the same status reads as active.
    manager->isConnecting.set(true);
    EXPECT_EQ(pane->statusText(), Pane::connectingText);
    EXPECT_EQ(pane->statusColor(), SystemColors::secondary());
    EXPECT_TRUE(pane->showsTryAgain());
    EXPECT_TRUE(pane->switchOn());
    manager->isConnecting.set(false);
    EXPECT_EQ(pane->statusText(), Pane::activeText);
    EXPECT_EQ(pane->statusColor(), ThemeColors::green());
}

TEST_F(BatteryControlPaneTest, RemoveAsksFirstThenReturnsChargingToTheSystem) {
    // Connecting through the fixture leaves the pane's switch untouched, so the wish that belongs
    // to a running helper is stored separately.
    connect();
    setStoredWish(true);
    ASSERT_TRUE(pane->switchOn());
    // No answer is scripted for this alert, which counts as a cancel. Nothing may have changed
    // afterwards: neither the switch, the stored wish nor the registration.
    pane->setSwitch(false);  // the alert's cancel
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, Pane::removeTitle);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Remove", "Cancel"}));
    EXPECT_TRUE(pane->switchOn());
    EXPECT_TRUE(storedWish());
    EXPECT_EQ(service.unregisterCalls, 0);

    // Index 0 is "Remove" in the button list checked above. The answer has to be queued before the
    // request that shows the alert.
    alerts.answerNext(0);
    pane->requestRemoval();
    EXPECT_TRUE(pane->isWorking());
    ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }));
    EXPECT_FALSE(storedWish());
    EXPECT_EQ(service.unregisterCalls, 1);
    EXPECT_EQ(pane->statusText(), Pane::disabledText);
    EXPECT_EQ(pane->enableError(), std::nullopt);
    EXPECT_FALSE(pane->switchOn());
}

// The wish and the registration are separate results. Turning off is stored even though the
// service could not be unregistered, while the status line must not claim that the helper is
// disabled.
TEST_F(BatteryControlPaneTest, ARemovalThatCannotUnregisterStillTurnsOffButSaysSo) {
    connect();
    setStoredWish(true);
    service.unregisterErrors.push_back(std::make_exception_ptr(ServiceManagementError(5, "I/O error")));
    alerts.answerNext(0);
    pane->setSwitch(false);
    ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }));
    EXPECT_FALSE(storedWish()) << "the person's wish";
    ASSERT_TRUE(pane->enableError());
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(pane->enableError()->rfind(Pane::removeFailurePrefix, 0), 0u) << *pane->enableError();
    EXPECT_NE(pane->statusText(), Pane::disabledText);
    EXPECT_EQ(logs.count(LogLevel::error, "removing the helper failed"), 1u);
    run(6500ms);
    EXPECT_EQ(pane->enableError(), std::nullopt);
    // The banner is temporary but the state behind it is not: the row still doesn't read as
    // disabled after the text has gone.
    EXPECT_NE(pane->statusText(), Pane::disabledText);
}

TEST_F(BatteryControlPaneTest, TryAgainDuringARunningAttemptStartsNoSecondOne) {
    service.status = HelperServiceStatus::enabled;
    helper.defaultDelay.reset();  // the helper never answers: the attempt keeps connecting
    // Started on the manager and not through the pane, so the pane meets an attempt that it did
    // not begin itself.
    auto enabling = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return manager->isConnecting.get(); }, 5s));
    ASSERT_TRUE(pane->showsTryAgain());
    // Taken after the attempt has begun, so the controller that it made is not counted as one of
    // the recovery's.
    const int controllers = service.controllersMade;
    pane->tryAgain();
    pane->tryAgain();
    pump();
    EXPECT_TRUE(pane->isWorking());
    EXPECT_EQ(service.controllersMade, controllers + 1) << "one recovery only";
    // From here on the helper answers at once, which lets both the first attempt and the recovery
    // come to an end.
    helper.defaultDelay = Duration::zero();
    ASSERT_TRUE(runUntil([&] { return !pane->isWorking(); }, 120s));
    EXPECT_TRUE(enabling->done);
    EXPECT_EQ(manager->status.get(), HelperStatus::enabled());
    EXPECT_EQ(pane->enableError(), std::nullopt) << "control is back: nil clears the banner";
}

TEST_F(BatteryControlPaneTest, OverlappingRecoveriesOnTheManagerBothEnd) {
    service.status = HelperServiceStatus::enabled;
    auto first = start(manager->recoverAdvancedControl());
    auto second = start(manager->recoverAdvancedControl());
    ASSERT_TRUE(runUntil([&] { return first->done && second->done; }));
    // The outer optional tells whether a result has arrived and the inner one holds the error
    // text. Both outer ones are checked before they are dereferenced; an empty inner one means
    // success.
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value, std::nullopt) << "control is back";
    EXPECT_EQ(*second->value, std::nullopt);
    EXPECT_EQ(manager->status.get(), HelperStatus::enabled());
}

// Values are rounded to whole numbers, with halves going up for these positive ones, and kept
// within limits: 37.5 becomes 38, 50 is cut to 45 and 0.4, which rounds to 0, is raised to 1.
TEST_F(BatteryControlPaneTest, SlidersRoundHalfAwayClampAndSkipTheStoredValue) {
    struct Case {
        void (Pane::*store)(double);
        double value;
        std::int64_t PelmoxSettings::*field;
        std::int64_t stored;
    };
    const Case cases[] = {
        {&Pane::setHeatThreshold, 37.5, &PelmoxSettings::heatProtectionThresholdC, 38},
        {&Pane::setHeatThreshold, 32.49, &PelmoxSettings::heatProtectionThresholdC, 32},
        {&Pane::setHeatThreshold, 50, &PelmoxSettings::heatProtectionThresholdC, 45},
        {&Pane::setHeatThreshold, 32, &PelmoxSettings::heatProtectionThresholdC, 32},
        {&Pane::setSailingBand, 0.4, &PelmoxSettings::batteryControlSailingBand, 1},
        {&Pane::setSailingBand, 20, &PelmoxSettings::batteryControlSailingBand, 20},
        {&Pane::setSailingBand, 7.5, &PelmoxSettings::batteryControlSailingBand, 8},
    };
    // The order of the cases matters for the end of the test: the last heat case leaves 32 and the
    // last sailing case leaves 8.
    for (const Case& c : cases) {
        ((*pane).*c.store)(c.value);
        EXPECT_EQ(settings.settings.get().*c.field, c.stored) << c.value;
    }
    int published = 0;
    const auto counting = settings.settings.subscribe([&](const PelmoxSettings&) { ++published; });
    // 8.2 rounds to the stored 8 and 31.6 to the stored 32. The comparison is made after rounding,
    // so small slider movements don't publish the settings again.
    pane->setSailingBand(8.2);
    pane->setHeatThreshold(31.6);
    EXPECT_EQ(published, 0) << "the stored value again: nothing written";
}

TEST_F(BatteryControlPaneTest, TheLidClosedSwitchStoresFalseNotAbsent) {
    EXPECT_FALSE(pane->clamshellDischarge());
    EXPECT_FALSE(pane->showsClamshellWarning());
    pane->setClamshellDischarge(true);
    EXPECT_TRUE(pane->showsClamshellWarning());
    pane->setClamshellDischarge(false);
    // An empty optional would not equal this one: switching off has to leave an explicit false in
    // the settings.
    EXPECT_EQ(settings.settings.get().experimentalClamshellDischargeStored, std::optional<bool>(false));
    EXPECT_FALSE(pane->showsClamshellWarning());
}

TEST_F(BatteryControlPaneTest, AnEnableThatEndsAfterThePanelClosedStillWritesTheWishBack) {
    batteryControlAvailable = false;
    pane->setSwitch(true);
    // The attempt is still pending when its pane and panel go, and the pump lets it finish.
    // Writing the wish back must not depend on either of them, or the setting would stay on after
    // a failed enable. TearDown resets both pointers again, which does nothing on empty ones.
    pane.reset();
    panel.reset();
    pump();
    EXPECT_FALSE(storedWish());
}

}  // namespace
}  // namespace pelmox::test
