// The connection and the health checks against a fake helper on the virtual clock: shared
// attempts, ping budgets, reconnect back-off, liveness pings, the stale-helper repair and the
// state refresh.

#include "Support/HelperManagerFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// Keeps the fraction that a cast to whole seconds would drop, so a wait of 13.1 s can be compared
// through EXPECT_NEAR with a tolerance of hundredths.
double secondsOf(Duration duration) { return std::chrono::duration<double>(duration).count(); }

TEST_F(HelperManagerTest, ConcurrentConnectsShareOneAttempt) {
    service.status = HelperServiceStatus::enabled;
    makeManager();
    // Both calls are started before the test waits for either, so the second arrives while the
    // first is still in flight. Two finished calls against one link show that they joined the same
    // attempt.
    auto first = start(manager->enable(false));
    auto second = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return first->done && second->done; }));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(helper.linksMade, 1);
    EXPECT_EQ(manager->status.get(), HelperStatus::enabled());
    EXPECT_FALSE(manager->isConnecting.get());
    EXPECT_TRUE(manager->controlAvailable());
    // The whole requirement string is compared, so a change to its clauses, their order or the
    // quoting fails here even if the meaning stays the same.
    EXPECT_EQ(helper.current()->requirement(),
              "anchor apple generic and identifier \"com.pelmox.app.helper\" and certificate leaf[subject.OU] = "
              "\"K4ZQ8TLM2V\" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists");

    // The attempt was cleared: connecting again (already enabled) replaces the live connection.
    auto again = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return again->done; }));
    EXPECT_EQ(helper.linksMade, 2);
    EXPECT_EQ(service.registerCalls, 0) << "an enabled daemon is not registered again";
}

TEST_F(HelperManagerTest, AnEmptyTeamIdentifierRefusesToConnect) {
    teamIdentifier = "";
    service.status = HelperServiceStatus::enabled;
    makeManager();
    PublishedRecorder recorder(*manager);
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    EXPECT_EQ(enabled->errorAs<EnableError>(), EnableError::unknownStatus());
    EXPECT_EQ(manager->status.get(), HelperStatus::error("Helper signature unreadable. Please reinstall Pelmox."));
    EXPECT_FALSE(manager->isConnecting.get());
    // The link object is built before the refusal, hence one made and none resumed. Together with
    // the empty list of received calls this shows that nothing reached the helper.
    EXPECT_EQ(helper.linksMade, 1);
    EXPECT_EQ(helper.linksResumed, 0) << "the new connection is never resumed";
    EXPECT_TRUE(helper.received.empty());
    EXPECT_EQ(logs.count(LogLevel::fault, "Release build with unreadable Team ID — refusing XPC connection"), 1u);
    // The error is published while isConnecting is still true. An observer that waits for
    // isConnecting to fall therefore finds the final status already in place.
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"rawDaemonStatus=enabled", "isConnecting=true",
                                        "status=error(Helper signature unreadable. Please reinstall Pelmox.)",
                                        "isConnecting=false"}));
}

TEST_F(HelperManagerTest, ColdStartRetriesOnceAfterAPause) {
    // The helper answers only what arrives after 12 s: the 10 s budget gives up after 10.1 s
    // (its last ping waits the 0.5 s minimum), 3 s later the retry's first ping is answered.
    service.status = HelperServiceStatus::enabled;
    makeManager();
    helper.silentUntil = clock->monotonicNow() + 12s;
    const auto started = clock->monotonicNow();
    auto enabled = start(manager->enable(false));
    // Waits for the status and not for the call, because enable() goes on to fetch state and
    // capabilities after the status turns enabled. The elapsed time then ends at the answered
    // ping.
    ASSERT_TRUE(runUntil([&] { return manager->status.get().isEnabled(); }, 30s));
    // Four pings of 2 s and one of 0.5 s make 8.5 s. The other 1.6 s of the 10.1 s are the four
    // pauses between them, 0.4 s each if equal. After 4 x 2.4 = 9.6 s the budget has 0.4 s left,
    // which the 0.5 s minimum stretches to 10.1 s; the 3 s pause then gives 13.1 s.
    EXPECT_NEAR(secondsOf(elapsedSince(started)), 13.1, 0.05);
    EXPECT_EQ(logs.count(LogLevel::notice, "cold-start ping budget exhausted — short retry before auto-escalation"), 1u);
    // Four 2 s pings and a 0.5 s one in the first budget, then one that answers.
    EXPECT_EQ(helper.count(HelperMethod::ping), 6u);
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    EXPECT_FALSE(enabled->error);
}

TEST_F(HelperManagerTest, WarmReconnectGetsTwoSecondsAndNoRetry) {
    connect();
    helper.delays[HelperMethod::ping] = std::nullopt;  // it never answers from now on
    helper.crash();
    // The first back-off lasts 11 s, as the interruption test below measures, so 12 s leaves room
    // for the first reconnect and not for a second.
    ASSERT_TRUE(runUntil([&] { return helper.linksMade == 2; }, 12s));
    const auto reconnected = clock->monotonicNow();
    // Taken when the new link exists but its first ping is not yet counted. One more ping over the
    // next 2 s means that a single ping used up the whole budget.
    const auto pingsBefore = helper.count(HelperMethod::ping);
    ASSERT_TRUE(runUntil([&] { return logs.count(LogLevel::fault, "first-ping timeout") > 0; }, 10s));
    EXPECT_NEAR(secondsOf(elapsedSince(reconnected)), 2.0, 0.05);
    EXPECT_EQ(helper.count(HelperMethod::ping) - pingsBefore, 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "cold-start ping budget exhausted"), 0u);
}

TEST_F(HelperManagerTest, InterruptionsBackOffThenReportRepeatedCrashes) {
    connect();
    std::vector<double> gaps;
    auto previous = clock->monotonicNow();
    helper.interruptCurrent();
    // Attempts 1 to 3 create links 2 to 4, since connect() made link 1. The interruption of link 4
    // finds no attempt left and surfaces the error.
    for (int reconnect = 2; reconnect <= 4; ++reconnect) {
        ASSERT_TRUE(runUntil([&] { return helper.linksMade == reconnect; }, 60s));
        gaps.push_back(secondsOf(elapsedSince(previous)));
        // Restarted when a link appears, which is also when that link is interrupted, so each gap
        // runs from an interruption to the next link. The delay doubles: 11, 22 and 44 s.
        previous = clock->monotonicNow();
        helper.interruptCurrent();  // crashes again before answering
    }
    run(1s);
    EXPECT_EQ(gaps.size(), 3u);
    EXPECT_NEAR(gaps[0], 11.0, 0.05);
    EXPECT_NEAR(gaps[1], 22.0, 0.05);
    EXPECT_NEAR(gaps[2], 44.0, 0.05);
    EXPECT_EQ(manager->status.get(),
              HelperStatus::error("Helper crashed repeatedly. Try Reset Helper in Battery Control settings."));
    EXPECT_EQ(logs.count(LogLevel::error, "3 reconnect attempts exhausted — surfacing error"), 1u);
    // Another doubling would give 88 s, so 120 s is long enough to expose a reconnect that should
    // not be there.
    run(120s);
    EXPECT_EQ(helper.linksMade, 4) << "nothing more is scheduled";

    // The counter starts over: the next crash after a healthy connect is attempt 1 again.
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    // The first round has already logged an attempt 1/3; without the clear, the count below would
    // include that line.
    logs.clear();
    helper.crash();
    run(1s);
    EXPECT_EQ(logs.count(LogLevel::notice, "scheduling reconnect (attempt 1/3)"), 1u);
}

TEST_F(HelperManagerTest, TwoMissedPingsInARowEndTheConnection) {
    connect();
    helper.delays[HelperMethod::ping] = std::nullopt;
    // The first ping goes out at 30 s and its 5 s timeout ends at 35 s; the 100 ms are slack.
    run(30s + 5s + 100ms);
    EXPECT_TRUE(manager->status.get().isEnabled()) << "one miss is not enough";
    // The second ping is due at 60 s, counted from the tick before and not from the miss. It fails
    // at 65 s, just inside the 65.1 s run so far.
    run(30s);
    EXPECT_EQ(logs.count(LogLevel::notice, "ping missed twice — tearing down connection"), 1u);
    EXPECT_EQ(manager->status.get(), HelperStatus::error("Helper connection lost. Try Reset Helper."));
    EXPECT_FALSE(manager->proxy());
}

TEST_F(HelperManagerTest, AMissAHitAndAMissKeepTheConnection) {
    connect();
    helper.delays[HelperMethod::ping] = std::nullopt;
    run(30s + 5s + 100ms);
    // The ping at 60 s is answered again, which breaks the row of misses. The clock stands at 65.1
    // s after the next run.
    helper.delays.erase(HelperMethod::ping);
    run(30s);
    helper.delays[HelperMethod::ping] = std::nullopt;
    // The ping at 90 s is missed at 95 s, just before this run ends at 95.1 s. It is the second
    // miss in total but the first since the hit, so the hit must have set the count back to zero.
    run(30s);
    EXPECT_TRUE(manager->status.get().isEnabled());
    EXPECT_EQ(logs.count(LogLevel::notice, "ping missed twice"), 0u);
}

TEST_F(HelperManagerTest, InactiveApplicationRunsNoPingTimer) {
    connect();
    notifications.post(HelperManager::applicationWillResignActive);
    const auto pings = helper.count(HelperMethod::ping);
    // 95 s spans three 30 s periods, so a timer left running would show up as extra pings.
    run(95s);
    EXPECT_EQ(helper.count(HelperMethod::ping), pings);
    notifications.post(HelperManager::applicationDidBecomeActive);
    run(100ms);
    EXPECT_EQ(helper.count(HelperMethod::ping), pings + 1) << "one ping at once on activation";
    // The timer starts afresh on activation. At 30.1 s after it, the immediate ping and one tick
    // make two.
    run(30s);
    EXPECT_EQ(helper.count(HelperMethod::ping), pings + 2);
}

TEST_F(HelperManagerTest, StaleHelperGoesThroughRestartResetAndFailed) {
    helper.state.helperVersion = "2.0.6";
    service.status = HelperServiceStatus::enabled;
    makeManager();
    // Attached before connecting, because the first repair phase can be entered while enable() is
    // still running.
    PublishedRecorder recorder(*manager);
    connect();
    ASSERT_TRUE(runUntil([&] { return manager->staleHelperPhase.get() == StaleHelperPhase::failed; }, 120s));
    std::vector<std::string> phases;
    // The connections made during the repair publish other values as well; the prefix picks out
    // the phases and keeps their order.
    for (const auto& event : recorder.take()) {
        if (event.rfind("staleHelperPhase=", 0) == 0) phases.push_back(event);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"staleHelperPhase=restarting", "staleHelperPhase=resetting",
                                                "staleHelperPhase=failed"}));
    // The single quit belongs to the restart and the single unregistration to the reset, so
    // neither step is repeated on the way to failed.
    EXPECT_EQ(helper.count(HelperMethod::quit), 1u);
    EXPECT_EQ(service.unregisterCalls, 1);
    EXPECT_TRUE(manager->helperOutdated.get());
    EXPECT_FALSE(manager->controlAvailable());
    // Logged once per connection: the first, the one after the restart, the one after the reset.
    EXPECT_EQ(logs.count(LogLevel::fault, "helper version 2.0.6 is below floor 2.0.7"), 3u);
    logs.clear();
    run(65s);
    EXPECT_EQ(logs.count(LogLevel::fault, "leaving warning in place"), 0u) << "failed logs once";

    // A current helper ends the repair; a later outdated one skips straight to failed.
    helper.state.helperVersion = "2.0.7";
    // The version now equals the floor of 2.0.7, which counts as current. A state refresh is
    // enough to end the repair, without another enable().
    manager->refreshHelperStateNow();
    ASSERT_TRUE(runUntil([&] { return manager->staleHelperPhase.get() == StaleHelperPhase::none; }, 10s));
    EXPECT_TRUE(manager->controlAvailable());
}

TEST_F(HelperManagerTest, AnOutdatedHelperThatKeepsAnsweringEscalatesAfterThirtySeconds) {
    // A helper that reports no version is treated like one below the floor, and the log names it
    // pre-handshake.
    helper.state.helperVersion.reset();
    int quits = 0;
    auto opts = options();
    // The replacement counts the request and sends nothing, so the helper stays up and keeps
    // answering.
    opts.staleHelperQuitter = [&](HelperManager&) { ++quits; };  // the old helper ignores the quit
    service.status = HelperServiceStatus::enabled;
    manager = HelperManager::create(environment(), opts);
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    EXPECT_EQ(manager->staleHelperPhase.get(), StaleHelperPhase::restarting);
    EXPECT_EQ(logs.count(LogLevel::fault, "helper version pre-handshake is below floor 2.0.7"), 1u);
    run(29s);
    EXPECT_EQ(manager->staleHelperPhase.get(), StaleHelperPhase::restarting) << "within 30 s nothing more happens";
    // 29 s + 2 s = 31 s passes the 30 s limit. The wait after it allows for the escalation being
    // noticed at a later check.
    run(2s);
    ASSERT_TRUE(runUntil([&] { return manager->staleHelperPhase.get() != StaleHelperPhase::restarting; }, 40s));
    EXPECT_EQ(logs.count(LogLevel::error, "outdated helper still answering 30 s after quit — escalating"), 1u);
    EXPECT_EQ(quits, 1);
}

TEST_F(HelperManagerTest, AStateTimeoutStillAsksForCapabilities) {
    helper.delays[HelperMethod::getState] = std::nullopt;
    service.status = HelperServiceStatus::enabled;
    makeManager();
    auto enabled = start(manager->enable(false));
    // 4.9 s is just inside the 5 s that the state request may take. Capabilities are still missing
    // here and present once the call ends, so they follow the state request and do not depend on
    // its success.
    run(4900ms);
    EXPECT_FALSE(manager->capabilities.get());
    ASSERT_TRUE(runUntil([&] { return enabled->done; }, 1s));
    EXPECT_TRUE(manager->capabilities.get());
    EXPECT_FALSE(manager->helperState.get());
    EXPECT_TRUE(manager->status.get().isEnabled());
    EXPECT_FALSE(manager->controlAvailable()) << "no state yet";
    // proxy() needs a connection, while controlProxy() also needs a known helper state. The helper
    // can therefore be reached while control is still withheld.
    EXPECT_FALSE(manager->controlProxy());
    EXPECT_TRUE(manager->proxy());
}

TEST_F(HelperManagerTest, ACallbackOfAnOldConnectionChangesNothing) {
    connect();
    // Holding on to the replaced link lets the test end it after its successor is live.
    const auto old = helper.current();
    auto again = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return again->done; }));
    ASSERT_NE(helper.current(), old);
    old->end(HelperLinkFailure::Kind::interrupted);
    // Longer than the first back-off of 11 s, so a reconnect scheduled for the old link would show
    // as a third link.
    run(60s);
    EXPECT_TRUE(manager->status.get().isEnabled());
    EXPECT_EQ(helper.linksMade, 2);
}

TEST_F(HelperManagerTest, InvalidationDerivesTheStatusFromTheRegistration) {
    connect();
    helper.invalidateCurrent();
    pump();
    // The registration still reads enabled here, so losing the connection is an error. Further
    // down the same event gives requiresApproval, because the registration has changed by then.
    EXPECT_EQ(manager->status.get(), HelperStatus::error("Helper connection lost. Try Reset Helper."));
    EXPECT_FALSE(manager->helperState.get());
    // An interruption would have led to a new link after 11 s; an invalidation must not, even
    // after 60 s.
    run(60s);
    EXPECT_EQ(helper.linksMade, 1) << "no reconnect after an invalidation";

    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    service.status = HelperServiceStatus::requiresApproval;
    helper.invalidateCurrent();
    pump();
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    service.status = HelperServiceStatus::enabled;
    // The approval poll ticks every 5 s, so 6 s holds at least one tick.
    ASSERT_TRUE(runUntil([&] { return manager->status.get().isEnabled(); }, 6s)) << "the approval poll reconnects";
}

TEST_F(HelperManagerTest, FirstPingFailureResetsOnceThenReportsTheHelperNotRunning) {
    service.status = HelperServiceStatus::enabled;
    helper.delays[HelperMethod::ping] = std::nullopt;
    makeManager();
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }, 30s));
    EXPECT_FALSE(enabled->error) << "unanswered first pings are not an error of enable";
    // The automatic reset runs, then one more connect, whose failure is reported.
    ASSERT_TRUE(runUntil([&] { return manager->status.get().kind == HelperStatus::Kind::error; }, 60s));
    EXPECT_EQ(service.unregisterCalls, 1);
    EXPECT_EQ(manager->status.get(), HelperStatus::error(HelperManager::notRunningMessage()));
    EXPECT_EQ(loginItemsOpened, 1);
    EXPECT_EQ(logs.count(LogLevel::notice, "auto-resetting helper to clear stale LWCR cache"), 1u);
    // The first round, enable and reset included, had to fit into 30 s + 60 s, so 120 s gives a
    // second one time to show.
    run(120s);
    EXPECT_EQ(service.unregisterCalls, 1) << "no loop";
}

TEST_F(HelperManagerTest, AutomaticResetRefusedAsNotPermittedHaltsReconnecting) {
    service.status = HelperServiceStatus::enabled;
    helper.delays[HelperMethod::ping] = std::nullopt;
    // One reset tries to register four times, so four refusals are needed before the error gets
    // out. With three, the fourth attempt would succeed.
    for (int i = 0; i < 4; ++i) {
        service.registerErrors.push_back(std::make_exception_ptr(
            ServiceManagementError(ServiceManagementError::operationNotPermitted, "Operation not permitted")));
    }
    service.statusAfterRegister = HelperServiceStatus::enabled;
    makeManager();
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return manager->requiresFullBTMReset.get(); }, 60s));
    EXPECT_EQ(manager->status.get(), HelperStatus::error(HelperManager::btmRejectedMessage));
    // Four calls are one full round of attempts; a second automatic reset would raise the number.
    EXPECT_EQ(service.registerCalls, 4);
    // The two diagnoses have separate flags: a refused registration without a launchd override
    // sets the first and leaves this one alone.
    EXPECT_FALSE(manager->launchdOverrideDetected.get());
}

}  // namespace
}  // namespace pelmox::test
