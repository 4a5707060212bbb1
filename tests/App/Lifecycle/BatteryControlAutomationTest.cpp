/*
 * Exercises what battery control does on its own: enabling the helper shortly after launch,
 * releasing the charge limit for a scheduled top-off, and telling the person about a calibration.
 * The fixture builds the automation on virtual time, a simulated notifier, a helper whose replies
 * the test sends by hand, and recovery callbacks that write to one list of actions. A test
 * triggers an event, runs the main queue or advances the clock, and only then reads the actions,
 * held replies and notification requests, because the work is deferred.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/Lifecycle/BatteryControlAutomation.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/LifecycleTestSupport.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The helper as the top-off sees it: replies are held until the test sends them.
class ScriptedHelper final : public BatteryControlHelper {
public:
    bool isEnabled() const override { return proxy; }
    bool controlAvailable() const override { return available; }
    bool hasProxy() const override { return proxy; }
    std::optional<HelperState> currentHelperState() const override { return std::nullopt; }
    void refreshHelperStateNow() override {}
    bool setChargeLimit(std::uint8_t, Reply) override { return false; }
    bool clearChargeLimit(Reply) override { return false; }
    // Returning true only means the request was taken; the outcome comes later through the reply.
    // Without a proxy the answer is false at once and the reply is never called.
    bool releaseLimitUntilFullThenRestore(Reply reply) override {
        if (!proxy) return false;
        replies.push_back(std::move(reply));
        return true;
    }

    // Separate from `proxy`, so a test can take control away while the proxy is still there.
    bool available = true;
    bool proxy = true;
    // In the order of the requests taken. A reply stays here after it is called, so the test's
    // second top-off is replies[1] and its third replies[2].
    std::vector<Reply> replies;
};

// The id is fixed so that the log line naming the rule can be compared word for word.
TopOffRule calendarRule() {
    return TopOffRule::Calendar{UUID::fromString("6F1C2A4E-0000-4000-8000-000000000001").value(), "Flight", 30};
}

class BatteryControlAutomationTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture and read its fields when called, so a test can change the
    // sandbox flag, status or error after the automation is built.
    BatteryControlAutomationTest() {
        BatteryControlAutomation::Environment env;
        env.clock = main.clock;
        env.mainQueue = main.mainQueue;
        env.notifier = notifier;
        env.settings = &settings;
        env.helper = helper;
        env.sandboxEnabled = [this] { return sandbox; };
        env.recovery.status = [this] { return status; };
        env.recovery.enableAutomatically = [this]() -> Task<void> {
            actions.push_back("enable");
            // The action is recorded before the throw, so a failed attempt shows up in `actions`
            // as well.
            if (enableError) throw *enableError;
            co_return;
        };
        env.recovery.resetHelper = [this]() -> Task<void> {
            actions.push_back("reset");
            throw std::runtime_error("the reset failed too");
            // Never reached, but its presence makes this lambda a coroutine. Without it the body
            // would be a plain function with no Task to return.
            co_return;
        };
        env.recovery.openLoginItemsSettings = [this] { actions.push_back("login items"); };
        automation = std::make_shared<BatteryControlAutomation>(std::move(env));
    }

    // Reads the requests and not the delivered notifications, so one that was later replaced by
    // another with the same identifier still counts.
    std::vector<std::string> deliveredIdentifiers() const {
        std::vector<std::string> identifiers;
        for (const auto& request : notifier->requests()) identifiers.push_back(request.identifier);
        return identifiers;
    }

    test::TempDir dir;
    // Declared before `settings`, which is built on it, and after `dir`, which holds its file.
    // Members are built in this order and destroyed in reverse.
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    test::VirtualMain main;
    std::shared_ptr<SimulatedNotifier> notifier = std::make_shared<SimulatedNotifier>();
    std::shared_ptr<ScriptedHelper> helper = std::make_shared<ScriptedHelper>();
    bool sandbox = false;
    HelperStatus status = HelperStatus::disabled();
    std::optional<EnableError> enableError;
    std::vector<std::string> actions;
    std::shared_ptr<BatteryControlAutomation> automation;
};

TEST_F(BatteryControlAutomationTest, AutoEnableActsOnTheHelperStatusOneSecondAfterLaunch) {
    struct Case {
        const char* name;
        HelperStatus status;
        std::optional<EnableError> enableError;
        std::vector<std::string> actions;
        bool batteryControlStaysOn;
    };
    // Causes that rule out control, namely another tool, the system's own limit or unsupported
    // hardware, turn the setting off. A missing registration, a launchd override, a pending
    // approval or a failed reset leave it on.
    const Case cases[] = {
        {"disabled, enabled fine", HelperStatus::disabled(), std::nullopt, {"enable"}, true},
        {"disabled, conflicting tool", HelperStatus::disabled(), EnableError::conflictTool("AlDente", std::nullopt),
         {"enable"}, false},
        {"disabled, system slider", HelperStatus::disabled(), EnableError::nativeSliderActive(80), {"enable"}, false},
        {"disabled, unsupported", HelperStatus::disabled(), EnableError::unsupportedHardware(), {"enable"}, false},
        {"disabled, not registered", HelperStatus::disabled(), EnableError::notRegistered(), {"enable"}, true},
        {"disabled, launchd override", HelperStatus::disabled(), EnableError::launchdDisableOverride(), {"enable"},
         true},
        {"waiting for approval", HelperStatus::requiresApproval(), std::nullopt, {"login items"}, true},
        {"enabled", HelperStatus::enabled(), std::nullopt, {}, true},
        {"error, reset fails", HelperStatus::error("Helper connection lost. Try Reset Helper."), std::nullopt,
         {"reset"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned on again for each case, since an earlier case may have switched it off.
        settings.settings.modify([](PelmoxSettings& s) { s.batteryControlEnabled = true; });
        actions.clear();
        status = c.status;
        enableError = c.enableError;
        automation->scheduleAutoEnableWhenReady();
        // 999 ms with no action and then 1 ms more pin the delay to one second exactly.
        main.advance(999ms);
        EXPECT_TRUE(actions.empty());
        main.advance(1ms);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(settings.settings.get().batteryControlEnabled, c.batteryControlStaysOn);
    }
    // None of the cases, failures included, may raise a notification.
    EXPECT_TRUE(notifier->requests().empty());
}

TEST_F(BatteryControlAutomationTest, ATopOffTheHelperRefusesOrLeavesUnansweredEndsInTheFailureNotification) {
    automation->handleTopOff(calendarRule());
    main.runMainQueue();
    ASSERT_EQ(helper->replies.size(), 1u);
    helper->replies[0](true, std::nullopt);
    // Longer than the 8 s allowed for a reply, so a timeout still running after the success would
    // show up as a failure here.
    main.advance(10s);
    EXPECT_TRUE(notifier->requests().empty()) << "success";

    // Starts after the successful top-off, so the count below covers the refused one alone.
    LogCapture capture;
    automation->handleTopOff(calendarRule());
    main.runMainQueue();
    helper->replies[1](false, std::string("SMC write refused"));
    main.runMainQueue();
    EXPECT_EQ(capture.count(LogLevel::fault, "releaseLimitUntilFullThenRestore failed — error=SMC write refused"), 1u);
    EXPECT_EQ(deliveredIdentifiers(), (std::vector<std::string>{"pelmox.charge-limit.topoff-failed"}));

    automation->handleTopOff(calendarRule());
    main.runMainQueue();
    // The clock has not moved since the request, so 7999 ms is just short of the limit and the
    // next millisecond reaches 8 s.
    main.advance(7999ms);
    EXPECT_EQ(notifier->requests().size(), 1u);
    main.advance(1ms);
    EXPECT_EQ(notifier->requests().size(), 2u) << "no reply within 8 s is a failure";
    // This reply even reports success, but the request was already settled by the timeout, so the
    // failure is neither taken back nor repeated.
    helper->replies[2](true, std::nullopt);
    main.advance(1s);
    EXPECT_EQ(notifier->requests().size(), 2u) << "a late reply changes nothing";

    EXPECT_EQ(notifier->authorizationRequests(), 1) << "permission asked once per run";
    // Both failures use the same identifier, so the notifier shows one notification although it
    // received two requests.
    EXPECT_EQ(notifier->delivered().size(), 1u) << "the second replaces the first";
    const auto request = notifier->requests().back();
    EXPECT_EQ(request.title, "Scheduled top-off couldn't start");
    EXPECT_EQ(request.body,
              "Pelmox couldn't release the charge limit for your scheduled top-off. Open the dashboard to top up "
              "manually.");
}

TEST_F(BatteryControlAutomationTest, ATopOffWithoutControlIsSkippedAndToldAndTheSandboxIgnoresIt) {
    // The proxy stays, so the helper would accept the request; the check for control must stop it
    // before that.
    helper->available = false;
    LogCapture capture;
    automation->handleTopOff(calendarRule());
    main.runMainQueue();
    EXPECT_TRUE(helper->replies.empty());
    EXPECT_EQ(capture.count(LogLevel::fault, "topOff fired but helper proxy unavailable — top-off skipped "
                                             "(ruleId=6F1C2A4E-0000-4000-8000-000000000001 kind=calendar)"),
              1u);
    EXPECT_EQ(deliveredIdentifiers(), (std::vector<std::string>{"pelmox.charge-limit.topoff-failed"}));

    helper->available = true;
    sandbox = true;
    automation->handleTopOff(calendarRule());
    // Runs past the 8 s limit, so a request that was made and left waiting would have produced a
    // second notification by now.
    main.advance(10s);
    EXPECT_TRUE(helper->replies.empty());
    // The one left from the first half of the test; the sandbox adds none.
    EXPECT_EQ(notifier->requests().size(), 1u);
}

TEST_F(BatteryControlAutomationTest, CalibrationIsToldOnlyWhileItsToastIsOn) {
    Signal<TopOffRule> topOffFires;
    Signal<> calibrationFires;
    automation->followCalibration(calibrationFires);
    automation->followTopOffs(topOffFires);
    settings.settings.modify([](PelmoxSettings& s) { s.calibrationToastEnabled = false; });
    calibrationFires.emit();
    EXPECT_TRUE(notifier->requests().empty());
    // With the toast off the person isn't even asked for permission.
    EXPECT_EQ(notifier->authorizationRequests(), 0);

    // The same subscription now leads to a notification, so the setting is read when the signal
    // fires and not when it is followed.
    settings.settings.modify([](PelmoxSettings& s) { s.calibrationToastEnabled = true; });
    calibrationFires.emit();
    ASSERT_EQ(notifier->requests().size(), 1u);
    const auto request = notifier->requests()[0];
    EXPECT_EQ(request.identifier, "pelmox.charge-limit.calibration");
    EXPECT_EQ(request.title, "macOS is calibrating your battery");
    EXPECT_EQ(request.body,
              "This is normal \u2014 macOS does this roughly twice a month to keep capacity readings accurate.");

    // The signal only queues the work; the helper is asked once the main queue has run.
    topOffFires.emit(calendarRule());
    main.runMainQueue();
    EXPECT_EQ(helper->replies.size(), 1u) << "fired rules reach the helper";
}

}  // namespace
}  // namespace pelmox
