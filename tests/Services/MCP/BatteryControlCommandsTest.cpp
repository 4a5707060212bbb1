// The battery-control tools over the real helper manager and the scripted helper: state, the
// control gate, the guards as the service feeds them, the helper's answers and the reply limit.

#include <cmath>
#include <limits>

#include "Services/MCP/BatteryCommandsFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using Service = BatteryControlCommandService;
using Completion = BatteryControlCommands::Completion;

// Taken from the service's own text, so a change of wording needs no edit here; just the code in
// front is fixed.
const std::string notEnabled = std::string("-32602 ") + Service::notEnabledMessage;
// Fits a command that sets 70 percent and no other, as the outcome is part of the text.
const std::string noResponse = "-32603 " + Service::unknownOutcomeMessage("the charge limit was set to 70%");

TEST_F(BatteryCommandsTest, StateBeforeTheHelperEverReported) {
    // Written to the defaults before the service exists. The pause must be reported even though no
    // helper is connected, so it comes from the application's own record.
    LowPowerRulesEngine::writeHeatPauseState(true, 80, defaults);  // the application paused charging itself
    makeManager();
    const auto outcome = service().state();
    ASSERT_TRUE(std::holds_alternative<JSONValue>(outcome));
    // Values that nobody has reported are null, while the flags are false. Comparing the whole
    // object also fixes the set of members.
    const JSONValue expected = JSONValue::object({
        {"availability", "available"},
        {"helper_enabled", false},
        {"helper_ready", false},
        {"charge_limit", nullptr},
        {"sailing_band", nullptr},
        {"force_discharge_active", false},
        {"top_up_active", false},
        {"heat_pause_active", true},
        {"capacity_percent", nullptr},
        {"is_on_external_power", false},
        {"is_clamshell_closed", false},
        {"last_discharge_abort_reason", nullptr},
        {"last_discharge_abort_at", nullptr},
    });
    EXPECT_EQ(std::get<JSONValue>(outcome), expected);
}

TEST_F(BatteryCommandsTest, StateReadsTheHelperTheReadingAndTheLid) {
    // Set before connecting, so that the state read on connection already brings these values.
    // chargeLimitSet has to be true, or the limit would be reported as null.
    helper.state.chargeLimit = 75;
    helper.state.chargeLimitSet = true;
    helper.state.sailingBand = 4;
    helper.state.forceDischargeActive = true;
    helper.state.lastDischargeAbortReason = "Discharge stopped: battery too hot.";
    helper.state.lastDischargeAbortAt = HelperDate::fromWallTime(WallTime(std::chrono::seconds(1'772'352'930)));
    connectReady();
    PowerState reading = onAC(79.6, 12.0);
    // The reading has two percentages, 79.6 and 80, and the state must show the whole number given
    // here.
    reading.iopsPercent = 80;
    show(reading);
    lid->set(true);
    // Changed while the helper is connected: the report names the new availability and still shows
    // the helper's values below.
    availability = BatteryControlAvailability::unsupportedOS;

    EXPECT_EQ(stateMember("availability"), JSONValue("helper_unsupported_os"));
    EXPECT_EQ(stateMember("helper_enabled"), JSONValue(true));
    EXPECT_EQ(stateMember("helper_ready"), JSONValue(true));
    EXPECT_EQ(stateMember("charge_limit"), JSONValue(75));
    EXPECT_EQ(stateMember("sailing_band"), JSONValue(4));
    EXPECT_EQ(stateMember("force_discharge_active"), JSONValue(true));
    EXPECT_EQ(stateMember("heat_pause_active"), JSONValue(false));
    EXPECT_EQ(stateMember("capacity_percent"), JSONValue(80));
    EXPECT_EQ(stateMember("is_on_external_power"), JSONValue(true));
    EXPECT_EQ(stateMember("is_clamshell_closed"), JSONValue(true));
    EXPECT_EQ(stateMember("last_discharge_abort_reason"), JSONValue("Discharge stopped: battery too hot."));
    // The helper's time, given as seconds, is reported as UTC text ending in Z.
    EXPECT_EQ(stateMember("last_discharge_abort_at"), JSONValue("2026-03-01T08:15:30Z"));

    availability = BatteryControlAvailability::noBattery;
    EXPECT_EQ(stateMember("availability"), JSONValue("no_battery"));
    availability = BatteryControlAvailability::intelMac;
    EXPECT_EQ(stateMember("availability"), JSONValue("intel_mac"));
}

TEST_F(BatteryCommandsTest, CapacityPercentFromTheReading) {
    struct Case {
        std::optional<std::int64_t> iops;
        double percent;
        JSONValue expected;
    };
    // The first row gives 57 together with 56.4, which would round to 56, so the whole number
    // takes precedence. Without it the percentage is rounded: 56.5 becomes 57 and 56.4 becomes 56.
    const Case cases[] = {
        {57, 56.4, JSONValue(57)},
        {std::nullopt, 56.5, JSONValue(57)},
        {std::nullopt, 56.4, JSONValue(56)},
        // Not a number: unknown, never an integer conversion.
        {std::nullopt, std::numeric_limits<double>::quiet_NaN(), JSONValue(nullptr)},
        {std::nullopt, std::numeric_limits<double>::infinity(), JSONValue(nullptr)},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        PowerState reading = onAC(c.percent);
        reading.iopsPercent = c.iops;
        show(reading);
        EXPECT_EQ(stateMember("capacity_percent"), c.expected);
    }
}

// Every command a table row can send, by name.
std::function<void(Completion)> command(Service& service, const std::string& name) {
    // The returned functions hold the service by reference, so they must be used while it exists.
    if (name == "limit 150") return [&service](Completion done) { service.setChargeLimit(150, std::move(done)); };
    if (name == "limit 80") return [&service](Completion done) { service.setChargeLimit(80, std::move(done)); };
    if (name == "limit 70") return [&service](Completion done) { service.setChargeLimit(70, std::move(done)); };
    if (name == "discharge") return [&service](Completion done) { service.setForceDischarge(true, std::move(done)); };
    if (name == "stop discharge") {
        return [&service](Completion done) { service.setForceDischarge(false, std::move(done)); };
    }
    if (name == "top up") return [&service](Completion done) { service.setTopUp(true, std::move(done)); };
    // Reached by whatever name matched nothing above, so a misspelt name would send this command
    // without a complaint.
    return [&service](Completion done) { service.setTopUp(false, std::move(done)); };  // "cancel top-up"
}

TEST_F(BatteryCommandsTest, NotEnabledComesBeforeEveryOtherCheck) {
    makeManager();  // registered nowhere: disabled, no proxy
    show(onAC(85));
    // The list includes a limit out of range and the two stop commands: without an enabled helper
    // each of them gets the same answer, before its own checks.
    for (const char* name : {"limit 150", "limit 80", "discharge", "stop discharge", "top up", "cancel top-up"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(send(command(service(), name))->texts(), std::vector<std::string>{notEnabled});
    }
    // Refused in the service, so nothing reached the helper at all.
    EXPECT_TRUE(helper.received.empty());
}

TEST_F(BatteryCommandsTest, AMacWithoutBatteryControlMayOnlyStop) {
    connectReady();
    show(onAC(85));
    // Set after connecting, so the helper is ready and the refusals below come from the
    // availability alone.
    availability = BatteryControlAvailability::noBattery;
    struct Case {
        const char* name;
        std::string expected;
        std::optional<HelperMethod> sent;
    };
    // Starting something is refused with the general text, even for 150, where the range message
    // might be expected. Stopping is let through, so that a running discharge or top-up can still
    // be ended.
    const Case cases[] = {
        {"limit 150", notEnabled, std::nullopt},  // not the range text
        {"discharge", notEnabled, std::nullopt},
        {"top up", notEnabled, std::nullopt},
        {"stop discharge", "ok", HelperMethod::forceDischarge},
        {"cancel top-up", "ok", HelperMethod::cancelTopUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the traffic of the connection and of the row before, so commandsSent() shows
        // this row's command alone.
        helper.requests.clear();
        EXPECT_EQ(send(command(service(), c.name))->texts(), std::vector<std::string>{c.expected});
        std::vector<std::pair<HelperMethod, bool>> expected;
        // Both stop commands carry the flag false; a refused row leaves the expected list empty.
        if (c.sent) expected.emplace_back(*c.sent, false);
        EXPECT_EQ(commandsSent(), expected);
    }
}

TEST_F(BatteryCommandsTest, ChargeLimitRangeOnAReadyHelper) {
    connectReady();
    // 19 and 101 lie just outside the range. 276 is 256 + 20, so cutting it down to eight bits
    // before the check would turn it into a valid 20.
    for (std::int64_t percent : {19, 101, 276}) {
        SCOPED_TRACE(percent);
        const auto answers = send([&](Completion done) { service().setChargeLimit(percent, std::move(done)); });
        EXPECT_EQ(answers->texts(),
                  std::vector<std::string>{"-32602 Charge limit must be between 20 and 100 percent."});
    }
    EXPECT_EQ(helper.count(HelperMethod::setChargeLimit), 0u);

    for (std::int64_t percent : {20, 100}) {
        SCOPED_TRACE(percent);
        helper.requests.clear();
        const auto answers = send([&](Completion done) { service().setChargeLimit(percent, std::move(done)); });
        ASSERT_EQ(answers->texts(), std::vector<std::string>{"ok"});
        ASSERT_FALSE(helper.requests.empty());
        // The first request after the clear must be the command itself; the state read comes after
        // it.
        EXPECT_EQ(helper.requests[0].method, HelperMethod::setChargeLimit);
        EXPECT_EQ(helper.requests[0].percent, percent);
        // The answer is the state at once, with the 13 members.
        EXPECT_EQ(std::get<JSONValue>(answers->outcomes[0]).asObject()->size(), 13u);
    }
}

TEST_F(BatteryCommandsTest, SuccessRefreshesTheHelperState) {
    connectReady();
    EXPECT_EQ(stateMember("charge_limit"), JSONValue(nullptr)) << "no limit set: none, not the default 80";
    // Changed behind the service's back after the connection, so 65 can become visible only
    // through a new state read.
    helper.state.chargeLimit = 65;  // what the helper holds once the command is applied
    helper.state.chargeLimitSet = true;
    const auto before = helper.count(HelperMethod::getState);
    const auto answers = send([&](Completion done) { service().setChargeLimit(65, std::move(done)); });
    ASSERT_EQ(answers->texts(), std::vector<std::string>{"ok"});
    // Exactly one read for one successful command.
    EXPECT_EQ(helper.count(HelperMethod::getState), before + 1);
    // Looks into the answer itself: it has to wait for the state read, or it would still carry the
    // null seen above.
    const JSONValue* answered = std::get<JSONValue>(answers->outcomes[0])["charge_limit"];
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(*answered, JSONValue(65)) << "the answer shows the limit the helper confirmed";
    EXPECT_EQ(stateMember("charge_limit"), JSONValue(65)) << "the next read shows the refreshed state";
}

TEST_F(BatteryCommandsTest, AnUnansweredStateReadHoldsTheAnswerAtMostEightSeconds) {
    helper.state.chargeLimit = 80;
    helper.state.chargeLimitSet = true;
    connectReady();
    // The manager has published 80 by now; the helper moves to 65, but no read will bring that
    // value back.
    helper.state.chargeLimit = 65;
    // Neither read of the refresh is ever answered: the manager's own limits (5 s each) would
    // hold the answer for 10 s.
    helper.delays[HelperMethod::getState] = std::nullopt;
    helper.delays[HelperMethod::capabilities] = std::nullopt;
    const auto answers = send([&](Completion done) { service().setChargeLimit(65, std::move(done)); });
    EXPECT_TRUE(answers->outcomes.empty()) << "waiting for the state read";
    // 7990 ms is just short of the limit and the next 10 ms complete the 8 s.
    run(7990ms);
    EXPECT_TRUE(answers->outcomes.empty());
    run(10ms);
    // The command itself was answered, so a state read that fails to return does not turn success
    // into an error.
    ASSERT_EQ(answers->texts(), std::vector<std::string>{"ok"});
    const JSONValue* answered = std::get<JSONValue>(answers->outcomes[0])["charge_limit"];
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(*answered, JSONValue(80)) << "the state as last published";
}

// A helper that does not answer in time (stopped, say) may carry the command out when it runs
// again: the answer says the outcome is unknown, never that nothing happened, and when the helper
// does answer its state is read again so that the state shows what it did.
TEST_F(BatteryCommandsTest, AnUnansweredCommandHasAnUnknownOutcomeAndTheStateFollowsItsLateReply) {
    connectReady();
    // 85 is above the limit of 80 and below 100, so neither the discharge guard nor the top-up
    // guard refuses and each command reaches the helper.
    show(onAC(85));
    helper.state.chargeLimit = 80;
    helper.state.chargeLimitSet = true;
    helper.state.forceDischargeActive = false;
    struct Case {
        const char* name;
        HelperMethod method;
        const char* outcome;
    };
    const Case cases[] = {
        {"limit 70", HelperMethod::setChargeLimit, "the charge limit was set to 70%"},
        {"discharge", HelperMethod::forceDischarge, "forced discharge was started"},
        {"stop discharge", HelperMethod::forceDischarge, "forced discharge was stopped"},
        {"top up", HelperMethod::releaseLimitUntilFullThenRestore, "the top-up was started"},
        {"cancel top-up", HelperMethod::cancelTopUp, "the top-up was cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One second beyond the 8 s limit. The caller is answered at 8 s, and the helper's reply
        // comes at 9 s, within the 2 s that run afterwards.
        helper.delays[c.method] = 9s;
        const auto stateReads = helper.count(HelperMethod::getState);
        const auto answers = send(command(service(), c.name));
        run(7990ms);
        EXPECT_TRUE(answers->outcomes.empty()) << "still waiting before the limit";
        run(10ms);
        EXPECT_EQ(answers->texts(), std::vector<std::string>{"-32603 " + Service::unknownOutcomeMessage(c.outcome)});
        // Counted before the late reply, because the log keeps the lines of earlier rows. The text
        // with the outcome is expected once in total, the general one once more than before.
        const auto lateReplies = logs.count(LogLevel::notice, "The helper answered after the time limit");
        run(2s);  // the reply arrives at 9 s
        // The late reply must not call the completion a second time.
        EXPECT_EQ(answers->outcomes.size(), 1u) << "answered once";
        EXPECT_EQ(logs.count(LogLevel::notice, std::string("The helper answered after the time limit (") + c.outcome),
                  1u);
        EXPECT_EQ(logs.count(LogLevel::notice, "The helper answered after the time limit"), lateReplies + 1);
        // A lower bound: what matters is that the state was read again, not how often.
        EXPECT_GT(helper.count(HelperMethod::getState), stateReads) << "the state after the late reply";
        // Each row slows down one method; left in place, the delay would also hold back later
        // commands of that kind.
        helper.delays.erase(c.method);
    }
}

TEST_F(BatteryCommandsTest, ABrokenConnectionEndsInTheTimeOut) {
    connectReady();
    // The command is taken but never answered, so it is still open when the helper crashes.
    helper.delays[HelperMethod::setChargeLimit] = std::nullopt;
    const auto answers = send([&](Completion done) { service().setChargeLimit(70, std::move(done)); });
    helper.crash();
    pump();
    // The lost connection gives no immediate answer, because the helper may have carried the
    // command out before it went away.
    EXPECT_TRUE(answers->outcomes.empty());
    run(8s);
    EXPECT_EQ(answers->texts(), std::vector<std::string>{noResponse});
}

TEST_F(BatteryCommandsTest, TheHelpersRefusalIsPassedOn) {
    connectReady();
    show(onAC(85));
    struct Case {
        const char* name;
        HelperMethod method;
        const char* rejection;
    };
    // The helper can refuse with a sentence of its own or without one. The sentence is passed on
    // as it is; the text in the row is used when there is none.
    const Case cases[] = {
        {"limit 80", HelperMethod::setChargeLimit, "The helper rejected the charge-limit write."},
        {"discharge", HelperMethod::forceDischarge, "The helper rejected the force-discharge request."},
        {"stop discharge", HelperMethod::forceDischarge, "The helper rejected the force-discharge request."},
        {"top up", HelperMethod::releaseLimitUntilFullThenRestore, "The helper rejected the top-up request."},
        {"cancel top-up", HelperMethod::cancelTopUp, "The helper rejected the top-up cancellation."},
    };
    HelperErrorInfo sentence;
    // The helper's own code does not reach the caller: the answer has -32603 in both forms of
    // refusal.
    sentence.code = 409;
    sentence.message = "Force discharge needs the adapter connected.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stateReads = helper.count(HelperMethod::getState);
        // Replaces the whole map, so the refusal of the row before is gone.
        helper.refusals = {{c.method, sentence}};
        EXPECT_EQ(send(command(service(), c.name))->texts(),
                  std::vector<std::string>{"-32603 Force discharge needs the adapter connected."});
        helper.refusals = {{c.method, std::nullopt}};
        EXPECT_EQ(send(command(service(), c.name))->texts(), std::vector<std::string>{std::string("-32603 ") + c.rejection});
        EXPECT_EQ(helper.count(HelperMethod::getState), stateReads) << "no refresh after a refusal";
    }
}

TEST_F(BatteryCommandsTest, KeepAwakeIsRequestedFirstAndItsOutcomeIgnored) {
    connectReady();
    show(onAC(85));
    struct Case {
        const char* name;
        bool experimental;
        bool display;
        bool lidClosed;
        std::optional<HelperErrorInfo> keepAwakeRefusal;
        bool keepAwakeSilent;
        bool keepAwakeSent;
    };
    // The request is made when the experiment is on and a display is connected, whatever the lid
    // does, as the first two rows show. A refusal or silence does not stop the discharge that
    // follows. The two rows without the request have the lid open, since a closed lid can itself
    // be a reason to refuse.
    const Case cases[] = {
        {"lid closed, display, experiment", true, true, true, std::nullopt, false, true},
        {"lid open, display, experiment", true, true, false, std::nullopt, false, true},
        {"keep-awake refused", true, true, true, HelperErrorInfo{}, false, true},
        {"keep-awake never answers", true, true, true, std::nullopt, true, true},
        {"no display", true, false, false, std::nullopt, false, false},
        {"experiment off", false, true, false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.settings.modify([&](PelmoxSettings& s) { s.setExperimentalClamshellDischarge(c.experimental); });
        displays->connected = c.display;
        lid->set(c.lidClosed);
        helper.refusals.clear();
        if (c.keepAwakeRefusal) helper.refusals[HelperMethod::setClamshellKeepAwake] = c.keepAwakeRefusal;
        // An empty value means no answer at all. Zero is written in the other rows to undo the
        // silence of an earlier one, and the optional is spelled out because the two arms have no
        // common type otherwise.
        helper.delays[HelperMethod::setClamshellKeepAwake] =
            c.keepAwakeSilent ? std::nullopt : std::optional<Duration>(Duration::zero());
        helper.requests.clear();

        const auto answers = send(command(service(), "discharge"));
        if (c.keepAwakeSilent) {
            EXPECT_EQ(commandsSent().size(), 1u) << "the discharge waits for the keep-awake request";
            run(8100ms);  // the keep-awake limit, then the discharge and the state read after it
        }
        EXPECT_EQ(answers->texts(), std::vector<std::string>{"ok"});
        // The list is compared in order, so a discharge sent ahead of the keep-awake request would
        // fail.
        std::vector<std::pair<HelperMethod, bool>> expected;
        if (c.keepAwakeSent) expected.emplace_back(HelperMethod::setClamshellKeepAwake, true);
        expected.emplace_back(HelperMethod::forceDischarge, true);
        EXPECT_EQ(commandsSent(), expected);
    }
}

TEST_F(BatteryCommandsTest, DischargeGuardInputsFromTheReadingAndTheHelper) {
    connectReady();  // the helper holds 80 %
    struct Case {
        double percent;
        bool onAC;
        bool lidClosed;
        std::string expected;
    };
    // 81 is above the limit and goes through, while exactly 80 is refused. A level that is not a
    // number gets its own message. The last two rows use 90, which passes the level check, so
    // their refusals come from the adapter and the lid alone.
    const Case cases[] = {
        {81, true, false, "ok"},
        {80, true, false, "-32602 Battery is already at or below the 80% limit."},
        {std::numeric_limits<double>::quiet_NaN(), true, false, "-32602 Battery level unknown."},
        {90, false, false, "-32602 Connect AC to discharge \u2014 the battery is already draining on battery power."},
        {90, true, true, "-32602 Discharge is unavailable in clamshell mode (lid closed)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        PowerState reading = onAC(c.percent);
        reading.externalConnected = c.onAC;
        show(reading);
        lid->set(c.lidClosed);
        EXPECT_EQ(send(command(service(), "discharge"))->texts(), std::vector<std::string>{c.expected});
    }
}

TEST_F(BatteryCommandsTest, TopUpTellsFillingFromInFlight) {
    // Set before connecting, so that the service knows of the running top-up from the first state
    // read.
    helper.state.topUpActive = true;
    connectReady();
    struct Case {
        double percent;
        double watts;
        bool onAC;
        std::string expected;
    };
    // The rows give the order of the checks. With a top-up active at 70 percent, 12 W counts as
    // filling and 0.2 W as merely in progress. At 100 percent the full battery is named instead,
    // and without the adapter that comes before the level.
    const Case cases[] = {
        {70, 12.0, true, "-32602 Already charging to full."},
        {70, 0.2, true, "-32602 Top-up already in progress."},
        {100, 0.2, true, "-32602 Battery is already at 100%."},
        {100, 0.2, false, "-32602 Connect AC to top up."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        PowerState reading = onAC(c.percent, c.watts);
        reading.externalConnected = c.onAC;
        show(reading);
        EXPECT_EQ(send(command(service(), "top up"))->texts(), std::vector<std::string>{c.expected});
    }
    // The refusals are made in the service; the helper never saw a request.
    EXPECT_EQ(helper.count(HelperMethod::releaseLimitUntilFullThenRestore), 0u);
}

}  // namespace
}  // namespace pelmox::test
