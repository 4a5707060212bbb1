/*
 * Drives the low power rules engine with hand-made battery readings and checks the notifications
 * it posts, the charge limits it sends to a fake helper and the pause state it keeps in the
 * defaults. Time comes from a virtual clock and main-thread work waits in a queue that the tests
 * pump, so cooldowns, timeouts and late replies play out without real waiting. The fixture holds
 * settings, defaults, helper and clock apart from the engine, so rebuilding the engine stands for
 * a restart of the program. A test normally sets the rules first and then feeds readings, because
 * what fires depends on the change from the previous reading.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <fstream>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Simulated/Desktop/SimulatedAppLaunchSource.h"
#include "Platform/Simulated/Desktop/SimulatedAppLaunches.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Services/Rules/LowPowerRulesEngine.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The helper manager as the engine sees it: every gate and reply is set by the test.
class FakeHelper final : public BatteryControlHelper {
public:
    // With never, the request is accepted and recorded but its reply is held back, which differs
    // from a refusal: the engine learns nothing until the test delivers the reply or the timeout
    // passes.
    enum class Answer { success, failure, never };

    bool isEnabled() const override { return enabled; }
    bool controlAvailable() const override { return available; }
    bool hasProxy() const override { return proxy; }
    std::optional<HelperState> currentHelperState() const override { return state; }
    void refreshHelperStateNow() override { ++refreshes; }
    // Without a proxy the call returns false, records nothing and drops the reply. Otherwise the
    // percentage is recorded whatever the answer will be, so refused and unanswered attempts count
    // in sent too.
    bool setChargeLimit(std::uint8_t percent, Reply reply) override {
        if (!proxy) return false;
        sent.push_back(percent);
        if (answer == Answer::never) {
            // Kept so that a test can deliver this reply after the engine has given up waiting for
            // it.
            pending.push_back(std::move(reply));
        } else {
            // The reply runs on a thread other than the caller's, and the join finishes it before
            // this call returns. The order is therefore the same on each run, and whatever the
            // reply queues for the main thread is there for the next pump.
            std::thread([reply, ok = answer == Answer::success] { reply(ok, ok ? std::nullopt : std::optional<std::string>("refused")); }).join();
        }
        return true;
    }
    // Succeeds whenever there is a proxy; the answer setting applies to setChargeLimit alone.
    bool clearChargeLimit(Reply reply) override {
        if (!proxy) return false;
        ++clears;
        std::thread([reply] { reply(true, std::nullopt); }).join();
        return true;
    }
    bool releaseLimitUntilFullThenRestore(Reply) override { return false; }
    void reportHeatPause(std::optional<HeatPauseHold> hold) override { holds.push_back(hold); }

    // Sets chargeLimitSet as well as the number, because a default HelperState also carries a
    // limit of 80 and the flag is what tells a chosen 80 from no limit at all.
    static HelperState withLimit(std::int64_t limit) {
        HelperState state;
        state.chargeLimit = limit;
        state.chargeLimitSet = true;
        return state;
    }

    bool enabled = true;
    bool available = true;
    bool proxy = true;
    std::optional<HelperState> state = withLimit(80);
    int clears = 0;
    Answer answer = Answer::success;
    std::vector<int> sent;
    std::vector<Reply> pending;
    // Counts the requests for a fresh helper state, which the engine makes when it has none to
    // work from.
    int refreshes = 0;
    std::vector<std::optional<HeatPauseHold>> holds;  // what the screens were told
};

class LowPowerRulesEngineTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Acts as a program launch. The old engine goes first, so two engines don't share the same
    // settings and defaults, and the new one finds whatever pause the defaults hold. Rules,
    // helper, clock and posted notifications carry over from before.
    void start() {
        engine.reset();
        LowPowerRulesEngine::Inputs inputs;
        inputs.settings = &settings;
        inputs.defaults = &defaults;
        inputs.mainQueue = mainQueue;
        inputs.notifier = notifier;
        inputs.launches = launches;
        inputs.clock = clock;
        engine = LowPowerRulesEngine::create(std::move(inputs));
        engine->setHelper(helper);
    }

    // Replaces the whole list. Rules built afresh carry no lastFiredAt, so setting them again also
    // forgets an earlier firing.
    void setRules(std::vector<LowPowerRule> rules) {
        settings.settings.modify([&](PelmoxSettings& s) { s.lowPowerRules = std::move(rules); });
    }

    // The threshold counts for the battery percentage rule. The heat tests leave it at 30 and
    // still expect nothing at 37.5 degrees, since that rule goes by its own limit of 38.
    static LowPowerRule rule(LowPowerRule::Kind kind, std::int64_t threshold = 30, std::string bundleID = {}) {
        LowPowerRule r;
        r.kind = kind;
        r.thresholdPercent = threshold;
        r.bundleID = std::move(bundleID);
        return r;
    }

    // One reading, and everything it queued on the main thread.
    void reading(double percent, bool external, bool charging, double temperature = 30) {
        PowerState state;
        state.batteryPercentage = percent;
        state.externalConnected = external;
        state.isCharging = charging;
        state.temperature_C = temperature;
        engine->evaluate(state);
        // A task may queue another one, such as the handling of a helper reply, so one pump is not
        // enough; the loop ends when a pump finds nothing to run.
        while (mainQueue->pump() > 0) {
        }
    }
    void onBattery(double percent) { reading(percent, false, false); }
    void charging(double percent, double temperature) { reading(percent, true, true, temperature); }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& request : notifier->requests()) result.push_back(request.title);
        return result;
    }

    // The order of these members matters. The defaults need the folder and the settings need the
    // defaults, and the engine comes last so that it is destroyed first, while the objects it
    // holds plain pointers to still exist.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedNotifier> notifier = std::make_shared<SimulatedNotifier>();
    std::shared_ptr<SimulatedAppLaunchSource> launches = std::make_shared<SimulatedAppLaunchSource>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();
    std::shared_ptr<LowPowerRulesEngine> engine;
};

// The two checks treat a missing previous value differently. A battery fall needs an earlier
// reading above the threshold, so 31 to 30 fires but 30 to 29 does not. Heat fires on a first
// reading that is already at 38, since a battery found hot at launch needs attention at once.
TEST(LowPowerCrossingTest, FallsAndRises) {
    EXPECT_FALSE(LowPowerRulesEngine::shouldFireOnCrossing(std::nullopt, 10, 30));
    EXPECT_TRUE(LowPowerRulesEngine::shouldFireOnCrossing(31, 30, 30));
    EXPECT_FALSE(LowPowerRulesEngine::shouldFireOnCrossing(30, 29, 30));
    EXPECT_TRUE(LowPowerRulesEngine::shouldFireOnHotCrossing(std::nullopt, 38, 38));
    EXPECT_FALSE(LowPowerRulesEngine::shouldFireOnHotCrossing(std::nullopt, 37.9, 38));
    EXPECT_TRUE(LowPowerRulesEngine::shouldFireOnHotCrossing(37.5, 38.2, 38));
    EXPECT_FALSE(LowPowerRulesEngine::shouldFireOnHotCrossing(38.2, 39, 38));
}

TEST_F(LowPowerRulesEngineTest, RegistersItsCategoryAndAsksPermissionOnlyWhenNotDetermined) {
    const auto categories = notifier->categories();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].identifier, "com.pelmox.lowpower");
    EXPECT_EQ(categories[0].actions, (std::vector<NotificationAction>{{"OPEN_BATTERY_SETTINGS", "Open Battery Settings", true}}));
    engine->requestAuthorizationIfNeeded();
    engine->requestAuthorizationIfNeeded();
    EXPECT_EQ(notifier->authorizationRequests(), 1);
}

TEST_F(LowPowerRulesEngineTest, ThresholdRuleFiresOnAFallOnBatteryWithACooldown) {
    setRules({rule(LowPowerRule::Kind::batteryThreshold, 30)});
    onBattery(30);
    EXPECT_TRUE(titles().empty()) << "the first reading has no previous percentage";
    onBattery(31);
    onBattery(29.9);
    EXPECT_EQ(titles(), std::vector<std::string>{"Battery 29%"}) << "the percentage truncated";
    const auto request = notifier->requests().back();
    EXPECT_EQ(request.body, "Consider switching to Low Power Mode to extend remaining time.");
    EXPECT_EQ(request.categoryIdentifier, "com.pelmox.lowpower");
    EXPECT_TRUE(request.defaultSound);
    ASSERT_TRUE(settings.settings.get().lowPowerRules[0].lastFiredAt.has_value()) << "marked fired";

    // Going down to 29 and back up to 31 makes the next 30 a real crossing again, so the cooldown
    // is the one thing that can hold it back.
    onBattery(29);
    clock->advance(10min);
    onBattery(31);
    onBattery(30);
    EXPECT_EQ(titles().size(), 1u) << "cooling down";
    // Now 31 minutes have passed since the alert but just 21 since the suppressed crossing. A
    // second alert shows that the wait runs from the last alert and that a suppressed crossing
    // does not restart it.
    clock->advance(21min);
    onBattery(31);
    onBattery(30);
    EXPECT_EQ(titles().size(), 2u);
}

TEST_F(LowPowerRulesEngineTest, OnExternalPowerNothingFiresButThePercentageIsKept) {
    setRules({rule(LowPowerRule::Kind::batteryThreshold, 30)});
    reading(31, true, false);
    reading(30, true, false);
    reading(25, true, false);
    // The previous percentage is 25 by now, so this is no fall through 30. Had it stayed at 31
    // from the first external reading, unplugging would raise an alert for a crossing that took
    // place on external power.
    onBattery(25);
    EXPECT_TRUE(titles().empty());
}

TEST_F(LowPowerRulesEngineTest, AppLaunchRuleFiresForItsApplicationOnBatteryOnly) {
    setRules({rule(LowPowerRule::Kind::appLaunch, 30, "com.example.Render")});
    // The engine takes the power source from the latest reading, so one on battery has to come
    // before the launches.
    onBattery(80);
    launches->launch({"com.example.Other", "Other"});
    launches->launch({"com.example.Render", "Render"});
    // Pumped twice so that work queued by the first pump runs as well.
    mainQueue->pump();
    mainQueue->pump();
    EXPECT_EQ(titles(), std::vector<std::string>{"Render launched"});
    launches->launch({"com.example.Render", std::nullopt});
    mainQueue->pump();
    mainQueue->pump();
    EXPECT_EQ(titles().size(), 1u) << "at most once per 30 minutes";
    reading(80, true, false);
    // Moves past the 30 minute cooldown, which leaves external power as the sole reason for
    // silence in the next check.
    clock->advance(31min);
    launches->launch({"com.example.Render", std::nullopt});
    mainQueue->pump();
    EXPECT_EQ(titles().size(), 1u) << "on external power";
    onBattery(80);
    launches->launch({"com.example.Render", std::nullopt});
    mainQueue->pump();
    mainQueue->pump();
    EXPECT_EQ(titles().back(), "com.example.Render launched") << "the bundle identifier stands in for a name";
}

// A rule made from an application's desktop entry fires when the simulated Mac's workspace
// starts that application: its list of running applications names it by the entry's identity.
TEST_F(LowPowerRulesEngineTest, AnApplicationStartedOnTheSimulatedMacFiresTheRuleMadeFromItsEntry) {
    const std::vector<std::filesystem::path> folders{dir / "applications"};
    std::filesystem::create_directories(folders[0]);
    // The identity read from an entry is its file name without the .desktop ending, so these names
    // have to match the identifiers given to running below.
    for (const auto& [file, name] : {std::pair{"org.example.Render.desktop", "Render"},
                                     std::pair{"org.example.Editor.desktop", "Editor"}}) {
        std::ofstream(folders[0] / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=x\n";
    }
    std::vector<LowPowerRule> rules;
    for (const char* file : {"org.example.Render.desktop", "org.example.Editor.desktop"}) {
        const auto entry = DesktopEntries::read(folders[0] / file, folders);
        ASSERT_TRUE(entry);
        rules.push_back(rule(LowPowerRule::Kind::appLaunch, 30, entry->id));
    }
    setRules(rules);
    std::filesystem::create_directories(dir / "mac");
    // The simulated Mac shares the fixture's clock, so advancing that clock also drives its watch
    // tick.
    const auto mac = SimulatedMac::open(dir / "mac", clock);
    SimulatedWorkspaceReader workspace(mac);
    const auto running = [&](std::vector<std::string> ids) {
        workspace.update([&](SimulatedWorkspace& current) { current.runningApplications = ids; });
        clock->advance(2s);  // the machine's watch tick announces the change
        while (mainQueue->pump() > 0) {
        }
    };
    running({"org.example.Editor"});  // already running before Pelmox looked: no launch
    LowPowerRulesEngine::Inputs inputs;
    inputs.settings = &settings;
    inputs.defaults = &defaults;
    inputs.mainQueue = mainQueue;
    inputs.notifier = notifier;
    // The inline executor does the work on the calling thread, so nothing is left running in the
    // background when the checks are made.
    inputs.launches = SimulatedAppLaunches::start(mac, folders, std::make_shared<InlineExecutor>());
    inputs.clock = clock;
    // Replaces the engine from SetUp, whose launch source knows nothing of the simulated Mac.
    // Rules are read from the shared settings, so they apply to this engine too.
    engine = LowPowerRulesEngine::create(std::move(inputs));
    onBattery(80);

    running({"org.example.Editor", "org.example.Other"});
    EXPECT_TRUE(titles().empty()) << "no rule names it";
    running({"org.example.Editor", "org.example.Other", "org.example.Render"});
    EXPECT_EQ(titles(), std::vector<std::string>{"Render launched"}) << "named as its entry names it";
    running({"org.example.Other", "org.example.Render"});
    EXPECT_EQ(titles().size(), 1u) << "quitting is no launch";
    // Render was running in the step before, so it is not a new launch. Editor fires seconds after
    // Render did, which shows that the cooldown belongs to the single rule and not to the engine.
    running({"org.example.Editor", "org.example.Other", "org.example.Render"});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Render launched", "Editor launched"})) << "started again";
}

// The fraction is dropped before the subtraction, so 76.9 counts as 76 and gives 70. Charging
// resumes only below 35 degrees, three under the trigger, which keeps a battery hovering around 38
// from switching the limit back and forth.
TEST_F(LowPowerRulesEngineTest, HeatPausesChargingBelowThePresentChargeAndRestoresWhenCool) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    helper->state->chargeLimit = 80;
    helper->state->sailingBand = 5;
    charging(76.9, 37.5);
    EXPECT_TRUE(helper->sent.empty());
    charging(76.9, 38.2);
    EXPECT_EQ(titles(), std::vector<std::string>{"Battery 38°C while charging"});
    EXPECT_EQ(helper->sent, std::vector<int>{70}) << "76 - (5 + 1)";
    EXPECT_TRUE(engine->isHeatPauseActive());
    // The pause and the earlier limit are written to the defaults while the pause lasts, so that a
    // restart in between can still bring the 80 back.
    EXPECT_EQ(defaults.boolean(LowPowerRulesEngine::heatPauseActiveKey), true);
    EXPECT_EQ(defaults.integer(LowPowerRulesEngine::prePauseChargeLimitKey), 80);

    charging(75, 35.5);
    EXPECT_EQ(helper->sent, std::vector<int>{70}) << "35.5 is not below 38 - 3";
    charging(75, 34.9);
    EXPECT_EQ(helper->sent, (std::vector<int>{70, 80}));
    EXPECT_FALSE(engine->isHeatPauseActive());
    EXPECT_EQ(defaults.boolean(LowPowerRulesEngine::heatPauseActiveKey), false);
    EXPECT_FALSE(defaults.value(LowPowerRulesEngine::prePauseChargeLimitKey).has_value());
}

// With no limit set, the pause's own limit is cleared again when the battery cools: the battery
// charges to full as before, instead of stopping at the helper's default of 80.
TEST_F(LowPowerRulesEngineTest, AHeatPauseWithoutALimitEndsWithNoLimit) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    helper->state = HelperState{};  // the helper's defaults: 80, never set
    charging(90.4, 38.2);
    EXPECT_EQ(helper->sent, std::vector<int>{84}) << "90 - (5 + 1), not capped at the unset 80";
    // The marker for no limit is stored in place of a percentage, so that the next run can tell a
    // pause that began without a limit from one with no usable limit stored.
    EXPECT_EQ(defaults.integer(LowPowerRulesEngine::prePauseChargeLimitKey), LowPowerRulesEngine::noLimitBeforePause);
    charging(88, 34.0);
    EXPECT_EQ(helper->sent, std::vector<int>{84}) << "no limit to send back";
    EXPECT_EQ(helper->clears, 1);
    EXPECT_FALSE(engine->isHeatPauseActive());
    EXPECT_EQ(LowPowerRulesEngine::adoptedHeatPauseLimit(true, LowPowerRulesEngine::noLimitBeforePause),
              LowPowerRulesEngine::noLimitBeforePause);
}

// The screens learn of a pause through the helper manager: that it holds, and the person's own
// limit (or none) that comes back when it ends; a pause carried over from the last run too.
TEST_F(LowPowerRulesEngineTest, TheHelperHearsOfThePauseAndTheLimitItRestores) {
    using Holds = std::vector<std::optional<HeatPauseHold>>;
    struct Row {
        const char* name;
        std::optional<HelperState> state;
        std::optional<std::int64_t> restores;
    };
    const Row rows[] = {{"a limit of 80", FakeHelper::withLimit(80), 80}, {"no limit", HelperState{}, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine for each row forgets the previous temperature, and the earlier pause has
        // ended by then, so 38.2 counts as a fresh crossing. The list of holds is cleared after
        // this, leaving just the reports from the two readings.
        start();
        setRules({rule(LowPowerRule::Kind::batteryHot)});
        helper->holds.clear();
        helper->state = row.state;
        charging(90.4, 38.2);
        charging(88, 34.0);
        EXPECT_EQ(helper->holds, (Holds{HeatPauseHold{row.restores}, std::nullopt}));
    }
    LowPowerRulesEngine::writeHeatPauseState(true, 85, defaults);
    // Cleared before start, because an adopted pause is reported while the new engine is being set
    // up, without waiting for a reading.
    helper->holds.clear();
    start();
    EXPECT_EQ(helper->holds, (Holds{HeatPauseHold{85}}));
}

// The helper takes the limit as an 8-bit number, so a target outside 20 to 100 must be brought
// into range while it is still wide, or it would wrap to some other percentage. With 22 % the sum
// is 22 - 6 = 16, raised to 20; with 95 % it is 95 - 6 = 89, lowered to the earlier 80. The
// extreme bands check that the arithmetic itself does not overflow.
TEST_F(LowPowerRulesEngineTest, HeatTargetIsClampedBeforeItIsNarrowed) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    struct Row {
        double percent;
        std::int64_t limit;
        std::int64_t band;
        int expected;
    };
    const Row rows[] = {
        {22, 80, 5, 20},                                            // not 16
        {95, 80, 5, 80},                                            // never above the earlier limit
        {90, 80, std::numeric_limits<std::int64_t>::max(), 20},     // no overflow
        {90, 1000, std::numeric_limits<std::int64_t>::min(), 100},  // 1000 is no limit: at most 100
    };
    // The clock stands still through the rows and yet each one starts a pause, so a pause does not
    // depend on the time since the last alert.
    for (const auto& row : rows) {
        helper->sent.clear();
        helper->state->chargeLimit = row.limit;
        helper->state->sailingBand = row.band;
        charging(row.percent, 40);
        ASSERT_EQ(helper->sent.size(), 1u);
        EXPECT_EQ(helper->sent[0], row.expected);
        charging(row.percent, 30);  // restores and ends the pause
    }
}

// A stored limit counts when it is a percentage the helper could have had: 150 is too high and 19
// lies just under the floor of 20. Anything else in the defaults must leave the new engine without
// a pause, or it would later restore a meaningless limit.
TEST_F(LowPowerRulesEngineTest, PersistedPauseIsAdoptedOnlyWhenActiveWithAValidLimit) {
    struct Row {
        bool active;
        std::int64_t limit;
        bool adopted;
    };
    for (const Row& row : {Row{true, 85, true}, Row{true, 150, false}, Row{false, 85, false}, Row{true, 19, false}}) {
        LowPowerRulesEngine::writeHeatPauseState(row.active, row.limit, defaults);
        start();
        EXPECT_EQ(engine->isHeatPauseActive(), row.adopted) << row.active << " " << row.limit;
        EXPECT_EQ(engine->prePauseChargeLimit(), row.adopted ? std::optional<std::int64_t>(row.limit) : std::nullopt);
    }
    LowPowerRulesEngine::writeHeatPauseState(true, 85, defaults);
    start();
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    // This is the new engine's first reading and it is cool already. The 85 comes from the
    // defaults, not from the helper, which still reports 80.
    charging(70, 30);
    EXPECT_EQ(helper->sent, std::vector<int>{85}) << "an adopted pause is restored once cool";
}

TEST_F(LowPowerRulesEngineTest, EmptyRuleListOnlyRemembersTheReading) {
    onBattery(31);
    setRules({rule(LowPowerRule::Kind::batteryThreshold, 30)});
    onBattery(30);
    EXPECT_EQ(titles().size(), 1u) << "the 31 % from before the rule counts as the previous reading";
}

// Regression: deleting every rule while paused used to keep the lowered limit for good.
TEST_F(LowPowerRulesEngineTest, PauseIsRestoredEvenWhenEveryRuleWasDeleted) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    charging(70, 40);
    ASSERT_TRUE(engine->isHeatPauseActive());
    setRules({});
    // Still at 40 degrees, so cooling is not what ends the pause. The two limits sent are 70 - 6 =
    // 64 for the pause and then the restored 80.
    charging(70, 40);
    EXPECT_EQ(helper->sent.size(), 2u);
    EXPECT_FALSE(engine->isHeatPauseActive());
}

TEST_F(LowPowerRulesEngineTest, DisablingTheHeatRuleRestoresWhateverTheTemperature) {
    auto hot = rule(LowPowerRule::Kind::batteryHot);
    // The second rule keeps the list from being empty once the heat rule is off, so this covers a
    // different case from deleting all rules.
    setRules({hot, rule(LowPowerRule::Kind::batteryThreshold)});
    charging(70, 40);
    hot.enabled = false;
    setRules({hot, rule(LowPowerRule::Kind::batteryThreshold)});
    charging(70, 40);
    EXPECT_FALSE(engine->isHeatPauseActive());
}

// Regression: a failed restore cleared the pause, so the lowered limit stayed in the helper.
TEST_F(LowPowerRulesEngineTest, FailedRestoreKeepsThePauseAndRetriesAtTheNextReading) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    helper->state->chargeLimit = 80;
    charging(70, 40);
    helper->answer = FakeHelper::Answer::failure;
    charging(70, 30);
    EXPECT_TRUE(engine->isHeatPauseActive());
    EXPECT_EQ(defaults.integer(LowPowerRulesEngine::prePauseChargeLimitKey), 80);
    helper->answer = FakeHelper::Answer::success;
    // The clock has not moved since the refusal: a refused restore is tried again at the next
    // reading, while an unanswered one has to wait for its timeout.
    charging(70, 30);
    EXPECT_FALSE(engine->isHeatPauseActive());
    EXPECT_EQ(helper->sent.back(), 80);
}

// Regression: without a reply the restore was never sent again.
TEST_F(LowPowerRulesEngineTest, RestoreWithoutAReplyIsSentOnceUntilItTimesOut) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    charging(70, 40);
    helper->answer = FakeHelper::Answer::never;
    charging(70, 30);
    charging(70, 30);
    EXPECT_EQ(helper->sent.size(), 2u) << "one restore in flight";
    // Reaching the timeout exactly is enough for the next cool reading to send the restore again.
    // The three limits sent are then 64, 80 and 80.
    clock->advance(LowPowerRulesEngine::restoreReplyTimeout);
    helper->answer = FakeHelper::Answer::success;
    charging(70, 30);
    EXPECT_EQ(helper->sent.size(), 3u);
    EXPECT_FALSE(engine->isHeatPauseActive());
    // By now the second attempt has ended the pause, so an answer to the first must not bring it
    // back or change anything else.
    helper->pending.front()(true, std::nullopt);  // the late reply of the first attempt
    mainQueue->pump();
    EXPECT_FALSE(engine->isHeatPauseActive());
}

// Regression: a failed activation waited for the next crossing, which might never come.
TEST_F(LowPowerRulesEngineTest, FailedActivationIsRetriedWhileStillHotWithoutASecondAlert) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    // Without a known state there is no earlier limit to save, so the engine asks for one and
    // sends nothing. The alert is posted all the same.
    helper->state.reset();
    charging(70, 40);
    EXPECT_EQ(helper->refreshes, 1) << "asks for the helper's state";
    EXPECT_FALSE(engine->isHeatPauseActive());
    helper->state = FakeHelper::withLimit(80);
    helper->answer = FakeHelper::Answer::failure;
    // The temperature stays above 38 from here on, so there is no new crossing. The retry has to
    // come from the rule still being hot with no pause in force.
    charging(70, 40.5);
    EXPECT_FALSE(engine->isHeatPauseActive()) << "the helper refused";
    helper->answer = FakeHelper::Answer::success;
    charging(70, 41);
    EXPECT_TRUE(engine->isHeatPauseActive());
    EXPECT_EQ(titles().size(), 1u);
}

TEST_F(LowPowerRulesEngineTest, NoPauseWithoutAUsableHelper) {
    setRules({rule(LowPowerRule::Kind::batteryHot)});
    for (auto gate : {&FakeHelper::enabled, &FakeHelper::available, &FakeHelper::proxy}) {
        // Opens all three gates again so that a row tests a single closed one.
        helper->enabled = helper->available = helper->proxy = true;
        (*helper).*gate = false;
        charging(70, 40);
        EXPECT_FALSE(engine->isHeatPauseActive());
        // A cool reading between the rows makes the next 40 a new crossing; otherwise the later
        // gates would be tested only through the retry.
        charging(70, 30);
    }
    EXPECT_TRUE(helper->sent.empty());
}

// From another thread evaluate just queues the reading, so the engine's state is changed on the
// main thread alone. The thread has ended before the first check, yet there is no alert until the
// pump handles the fall from 31 to 30.
TEST_F(LowPowerRulesEngineTest, EvaluateFromAnotherThreadRunsOnTheMainQueue) {
    setRules({rule(LowPowerRule::Kind::batteryThreshold, 30)});
    onBattery(31);
    PowerState state;
    state.batteryPercentage = 30;
    std::thread([&] { engine->evaluate(state); }).join();
    EXPECT_TRUE(titles().empty());
    mainQueue->pump();
    EXPECT_EQ(titles().size(), 1u);
}

}  // namespace
}  // namespace pelmox
