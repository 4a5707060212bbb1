/*
 * Drives the monitor with scripted providers and a hand-moved clock, and checks when it polls,
 * what it delivers and how it filters readings. A reading comes from the primary provider or, from
 * the third failure in a row, the fallback; it then passes the check for near-zero values after a
 * wake and the smoothing before it is queued for the main queue. Tests either poll once with tick
 * or let the timer run by advancing the clock. Poll queue work has to finish before the main queue
 * is pumped, or the delivery is not there yet. Tests that loop over monitor cases build a new
 * monitor for each, so no average carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Power/PowerMonitorFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

using PowerMonitorTickTest = PowerMonitorFixture;

TEST_F(PowerMonitorTickTest, DeliversEachReadingOnTheMainQueueAtTheTimerCadence) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->start();
    // The clock is moved directly here because the fixture's own advance also runs the main queue,
    // which would hide the moment between reading and delivery.
    clock->advance(Duration::zero());  // the first tick is due at once
    drainPollQueue();
    EXPECT_TRUE(states.empty()) << "delivery waits for the main queue";
    pumpMain();
    ASSERT_EQ(states.size(), 1u);

    const PowerState& state = states.front();
    // The first reading has no earlier average to blend with, so the smoothed value equals the raw
    // one.
    EXPECT_DOUBLE_EQ(state.smoothedWattage, batterySnapshot(-10).rawWattage());
    EXPECT_EQ(state.phase, PowerPhase::draining);
    EXPECT_DOUBLE_EQ(state.batteryPercentage, 50);
    EXPECT_DOUBLE_EQ(state.batteryHealth, 90);
    EXPECT_EQ(state.timestamp, clock->now());
    EXPECT_TRUE(state.diagnostics.has_value());
    EXPECT_FALSE(state.calculatedTimeRemaining_min) << "fewer than three history points";

    // One second short of the 30 s interval nothing may happen; the next second completes it.
    advance(29s);
    EXPECT_EQ(states.size(), 1u);
    advance(1s);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(provider->calls(), 2);
}

// Work for the next tick waits for it, wakes nothing, runs on the poll queue before the tick
// reads, and runs once.
TEST_F(PowerMonitorTickTest, WorkForTheNextPollRunsAtTheStartOfThatPollOnly) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    std::vector<std::string> order;
    provider->onFetch = [&] { order.push_back("read"); };
    bool onPollQueue = false;
    monitor->runWithNextPoll([&] {
        order.push_back("work");
        onPollQueue = monitor->pollQueue().isCurrent();
    });
    // Emptying both queues without a tick shows that the work was not posted to either of them but
    // is held until a poll starts.
    drainPollQueue();
    pumpMain();
    EXPECT_TRUE(order.empty()) << "nothing runs before a tick";
    tick();
    EXPECT_EQ(order, (std::vector<std::string>{"work", "read"}));
    EXPECT_TRUE(onPollQueue);
    tick();
    EXPECT_EQ(order, (std::vector<std::string>{"work", "read", "read"})) << "once";
}

TEST_F(PowerMonitorTickTest, FallbackIsAskedFromTheThirdConsecutiveFailure) {
    const auto primary = batterySnapshot(-10);
    const auto backup = batterySnapshot(-20);
    fallback->set(backup);
    makeMonitor();
    LogCapture logs;

    // The success in third place matters: it resets the failure count, so the next round starts
    // from zero.
    provider->queue({std::nullopt, std::nullopt, primary});
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(fallback->calls(), 0) << "two failures never reach the fallback";
    EXPECT_EQ(states.size(), 1u) << "failed ticks deliver nothing";
    EXPECT_EQ(logs.count(LogLevel::error,
                         "both primary and fallback providers returned nil (1 consecutive"),
              1u);
    // Only the first of the two failures is logged; the second stays silent.
    EXPECT_EQ(logs.count(LogLevel::error, "both primary"), 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "engaging IOPS fallback"), 0u);

    states.clear();
    logs.clear();
    // Three failures for the loop and a success for the tick after it. If the two earlier failures
    // still counted, these would be the third, fourth and fifth, and the fallback would be asked
    // three times instead of once.
    provider->queue({std::nullopt, std::nullopt, std::nullopt, primary});
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(fallback->calls(), 1);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.back().instantAmperage_mA, backup.instantAmperage_mA)
        << "the fallback's reading";
    EXPECT_EQ(logs.count(LogLevel::notice,
                         "primary provider failed for 3 ticks — engaging IOPS fallback"),
              1u);

    tick();
    // Three ticks in each loop and this one make seven, so the primary was also asked while the
    // fallback was engaged.
    EXPECT_EQ(provider->calls(), 7) << "the primary is asked first on every tick";
    EXPECT_EQ(fallback->calls(), 1);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(logs.count(LogLevel::notice,
                         "primary provider recovered after 3 failures — disengaging fallback"),
              1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "engaging IOPS fallback"), 1u)
        << "logged once while engaged";
}

TEST_F(PowerMonitorTickTest, BothProvidersFailingLogAtTheFirstAndEveryTenthFailure) {
    makeMonitor();
    LogCapture logs;
    provider->set(std::nullopt);
    fallback->set(std::nullopt);
    // Of 25 failures, numbers 1, 10 and 20 are logged, which gives the three entries below.
    for (int i = 0; i < 25; ++i) tick();
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(logs.count(LogLevel::error, "both primary"), 3u);
    // The opening bracket is part of the text so that 1 cannot match a longer number ending in 1,
    // such as 11 or 21.
    for (const char* count : {"(1 consecutive", "(10 consecutive", "(20 consecutive"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(logs.count(LogLevel::error, count), 1u);
    }
    // The fallback counts as engaged from the third failure even though it returns nothing either,
    // and this is not logged again.
    EXPECT_EQ(logs.count(LogLevel::notice, "engaging IOPS fallback"), 1u);
}

TEST(PostWakeDeferralTest, OnlyNearZeroReadingsInsideTheWindow) {
    const WallTime now = WallTime(std::chrono::seconds(1'767'225'600));
    const auto deadline = now + std::chrono::seconds(3);
    struct Case {
        double watts;
        WallTime at;
        std::optional<WallTime> deadline;
        bool defer;
    };
    // The limit of 0.5 W applies to the magnitude and is exclusive: -0.49 is deferred, 0.5 is not.
    // The deadline is exclusive too, so a reading taken exactly at it is accepted. With no
    // deadline set, even 0 W passes.
    const Case cases[] = {
        {0.3, now, deadline, true},       {-0.49, now, deadline, true},
        {0.5, now, deadline, false},      {0.7, now, deadline, false},
        {0.3, deadline, deadline, false}, {0.0, now, std::nullopt, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PowerMonitor::shouldDeferPostWakeSnapshot(cases[i].watts, cases[i].at,
                                                            cases[i].deadline),
                  cases[i].defer);
    }
}

TEST_F(PowerMonitorTickTest, NearZeroCurrentRightAfterWakeIsDroppedAndRetriedEverySecond) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->start();
    advance(0s);
    ASSERT_EQ(states.size(), 1u);

    provider->set(batterySnapshot(0.3));
    monitor->resumeAfterWake();
    advance(0s);  // the restarted timer ticks at once
    EXPECT_EQ(states.size(), 1u) << "dropped";
    // The dropped reading was still fetched: one call before the wake and one at the restart. The
    // next two seconds bring two retries and a total of four.
    EXPECT_EQ(provider->calls(), 2);
    advance(2s);
    EXPECT_EQ(provider->calls(), 4) << "a retry every second";
    EXPECT_EQ(states.size(), 1u);

    provider->set(batterySnapshot(0.7));
    advance(1s);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_DOUBLE_EQ(states.back().smoothedWattage, batterySnapshot(0.7).rawWattage())
        << "smoothing restarted at wake";
    // Ten seconds stay inside the normal 30 s interval, so any further call here would be a
    // leftover retry.
    advance(10s);
    EXPECT_EQ(provider->calls(), 5) << "the accepted reading ended the retries";
}

TEST_F(PowerMonitorTickTest, AfterTheWakeWindowAnyReadingIsAccepted) {
    provider->set(batterySnapshot(0.2));
    makeMonitor();
    monitor->start();
    // The same small reading is accepted here because no wake has opened a window yet.
    advance(0s);
    monitor->resumeAfterWake();
    advance(4s);
    EXPECT_EQ(states.size(), 1u) << "only the reading before the wake";
    // Four seconds after the wake the value is still refused, and at five it is accepted, which
    // also ends the retries checked below.
    advance(1s);
    ASSERT_EQ(states.size(), 2u) << "the window has closed";
    const int calls = provider->calls();
    advance(10s);
    EXPECT_EQ(provider->calls(), calls);
}

TEST_F(PowerMonitorTickTest, SmoothingRestartsWhenChargerChargingOrFullChanges) {
    struct Case {
        const char* name;
        PowerSnapshot before;
        PowerSnapshot after;
        bool restarts;
    };
    // The flags after the first argument are charger, charging and full. Unplugging clears both
    // charger and charging, while the next two rows change one flag each. The last row changes
    // only the current and must therefore keep its average.
    const Case cases[] = {
        {"charger unplugged", batterySnapshot(20, true, true), batterySnapshot(-10, false, false),
         true},
        {"charging stops", batterySnapshot(20, true, true), batterySnapshot(-2, true, false), true},
        {"becomes full", batterySnapshot(2, true, false), batterySnapshot(0.2, true, false, true),
         true},
        {"no change", batterySnapshot(20, true, true), batterySnapshot(10, true, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        makeMonitor();
        provider->set(c.before);
        tick();
        tick();
        // Long enough to give a new reading but far below the gap that restarts the averages by
        // itself, so only the changed flags can cause a restart.
        clock->advance(2s);
        provider->set(c.after);
        tick();
        ASSERT_EQ(states.size(), 3u);
        const double raw = c.after.rawWattage();
        // For raw values of 20 and then 10, blending gives 0.3 × 10 + 0.7 × 20 = 17, while a
        // restart gives 10.
        const double blended = 0.3 * raw + 0.7 * states[1].smoothedWattage;
        EXPECT_DOUBLE_EQ(states.back().smoothedWattage, c.restarts ? raw : blended);
    }
}

TEST_F(PowerMonitorTickTest, LongGapsRestartTheAverages) {
    struct Case {
        double interval;
        Duration gap;
        bool restarts;
    };
    // The allowed gap grows with the interval but has a lower limit near one minute: at 2 s, 59 s
    // still blends and 61 s restarts, while at 30 s even 70 s blends and only the 90 s case
    // restarts.
    const Case cases[] = {{30, 90s, true}, {30, 70s, false}, {2, 61s, true}, {2, 59s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        SCOPED_TRACE(std::chrono::duration<double>(c.gap).count());
        states.clear();
        makeMonitor();
        monitor->setPollingInterval(c.interval);
        // A changed interval starts the timer, so it is stopped again; otherwise polls inside the
        // gap would break it into short ones.
        monitor->stop();
        provider->set(batterySnapshot(-10));
        tick();
        clock->advance(c.gap);
        provider->set(batterySnapshot(-20));
        tick();
        ASSERT_EQ(states.size(), 2u);
        const double raw = batterySnapshot(-20).rawWattage();
        EXPECT_DOUBLE_EQ(states.back().smoothedWattage,
                         c.restarts ? raw : 0.3 * raw + 0.7 * states[0].smoothedWattage);
    }
}

TEST_F(PowerMonitorTickTest, SystemMinutesRemainingAreSmoothedAndTruncated) {
    makeMonitor();
    auto snapshot = batterySnapshot(-10);
    snapshot.timeRemaining_min = 100;
    provider->set(snapshot);
    tick();
    snapshot.timeRemaining_min = 200;
    provider->set(snapshot);
    clock->advance(2s);
    tick();
    // Blending would have given 0.1 × 0 + 0.9 × 110 = 99, a made-up estimate.
    snapshot.timeRemaining_min = 0;  // not a real estimate: passed through
    provider->set(snapshot);
    tick();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].timeRemaining_min, 100);
    EXPECT_EQ(states[1].timeRemaining_min, 110) << "0.1 × 200 + 0.9 × 100";
    EXPECT_EQ(states[2].timeRemaining_min, 0);
}

TEST_F(PowerMonitorTickTest, PollingIntervalIsClampedSoNoSettingMakesTheTimerSpin) {
    makeMonitor();
    struct Case {
        double requested;
        double stored;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values are limited to 0.5 to 3600 s. Values that are not finite become 30 instead,
    // and that includes negative infinity, which is not treated as merely too small.
    const Case cases[] = {{0, 0.5},   {-3, 0.5},   {nan, 30}, {inf, 30},
                          {-inf, 30}, {1e9, 3600}, {2, 2},    {0.5, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        monitor->setPollingInterval(c.requested);
        EXPECT_EQ(monitor->pollingInterval(), c.stored);
    }
    // The last case left 0.5 stored, and a request for 0 is stored as 0.5 as well. Going back to
    // 30 first makes the next call a real change, which is what restarts the timer.
    monitor->setPollingInterval(30);

    provider->set(batterySnapshot(-10));
    monitor->setPollingInterval(0);
    const int before = provider->calls();
    advance(5s, 250ms);
    // One tick at once and ten more over 5 s. The clock moves in 250 ms steps, finer than the
    // interval, so a faster timer would show up as extra calls.
    EXPECT_EQ(provider->calls() - before, 11) << "every 0.5 s, never faster";
}

TEST_F(PowerMonitorTickTest, OnlyAChangedIntervalRestartsTheTimer) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPollingInterval(30);  // the value it already has
    advance(0s);
    EXPECT_EQ(provider->calls(), 0) << "no timer yet";
    // The new value starts a timer although start was never called, unlike the same value above.
    monitor->setPollingInterval(10);
    advance(0s);
    EXPECT_EQ(provider->calls(), 1) << "restarted with a tick at once";
    advance(10s);
    EXPECT_EQ(provider->calls(), 2);
}

// Asleep or waking, the monitor is stopped: closing the popover or a change of focus sets a new
// interval and asks for a poll, and neither may take a reading inside the sleep. The interval
// applies from the resume.
TEST_F(PowerMonitorTickTest, AStoppedMonitorKeepsANewIntervalForItsResume) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPollingInterval(5);
    monitor->start();
    advance(0s);
    advance(5s);
    EXPECT_EQ(provider->calls(), 2);

    monitor->stop();
    // Both calls come after the stop and neither may wake the timer. At 2 s, a running timer would
    // have polled about 60 times in the next 120 s.
    monitor->setPollingInterval(2);
    monitor->pollSoon();
    advance(120s);
    EXPECT_EQ(provider->calls(), 2) << "nothing read while asleep";

    monitor->resumeAfterWake();
    advance(0s);
    EXPECT_EQ(provider->calls(), 3) << "a tick at the resume";
    advance(2s);
    EXPECT_EQ(provider->calls(), 4) << "at the interval set while asleep";
}

TEST_F(PowerMonitorTickTest, StoppedMonitorStillPollsOnPowerSourceChanges) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->start();
    advance(0s);
    monitor->stop();
    // At the 30 s interval a live timer would have ticked four times here, so one call shows that
    // it is cancelled. The subscription to power-source changes is separate and outlives the stop.
    advance(120s, 10s);
    EXPECT_EQ(provider->calls(), 1);
    powerSources->changed.emit();
    drainPollQueue();
    pumpMain();
    EXPECT_EQ(provider->calls(), 2);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(PowerMonitorTickTest, PowerSourceChangesPollBeforeTheMonitorStarts) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    // There is no start and no movement of the clock, so the poll can only come from the signal.
    powerSources->changed.emit();
    drainPollQueue();
    pumpMain();
    EXPECT_EQ(states.size(), 1u) << "registered at creation";
}

TEST_F(PowerMonitorTickTest, StopReturnsWhileATickIsStuckInTheProvider) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> holding{true};
    provider->set(batterySnapshot(-10));
    provider->onFetch = [&] {
        // Only the first fetch blocks. A second one must not reach set_value, which throws when
        // the promise is already fulfilled.
        if (!holding.exchange(false)) return;
        entered.set_value();
        released.wait();
    };
    makeMonitor();
    monitor->start();
    // The clock is moved directly because waiting for the poll queue here would hang on the
    // blocked tick.
    clock->advance(Duration::zero());
    // Waits until the tick is really inside the provider, so that stop meets a stuck poll and not
    // one that has yet to begin.
    entered.get_future().wait();

    monitor->stop();  // gives up waiting after its bound instead of hanging
    EXPECT_TRUE(states.empty());
    // The release has to come before the queue is drained, since draining waits for the tick that
    // is blocked on it.
    release.set_value();
    drainPollQueue();
    pumpMain();
    EXPECT_EQ(states.size(), 1u) << "the stuck tick completes later";
    advance(60s, 10s);
    EXPECT_EQ(provider->calls(), 1) << "the timer stayed cancelled";
}

TEST_F(PowerMonitorTickTest, ReleasedMonitorDeliversNothingAndTicksNoMore) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->start();
    clock->advance(Duration::zero());
    // After this the reading is complete and its delivery is waiting, which is the state in which
    // the monitor is let go.
    drainPollQueue();
    monitor.reset();  // the delivery is still queued on the main queue
    pumpMain();
    EXPECT_TRUE(states.empty());
    clock->advance(120s);
    pumpMain();
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(provider->calls(), 1);
}

TEST_F(PowerMonitorTickTest, SimulatedProviderSuppliesComponentsRailsAndThermalState) {
    // With this flag the monitor takes components, rails and thermal state from the provider
    // itself, so no sampler, SMC or thermal source has to be set up.
    provider->simulated = true;
    provider->component = ComponentPower{1, 2, 3, 0.5, 0.4, true};
    provider->rails = SystemPowerRails{20.0, 8.0, std::nullopt, std::nullopt, std::nullopt, 1.5};
    provider->thermal = ThermalState::serious;
    provider->set(batterySnapshot(-10));
    makeMonitor();
    tick();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].componentPower, provider->component);
    EXPECT_EQ(states[0].systemPowerRails, provider->rails);
    EXPECT_EQ(states[0].thermalState, ThermalState::serious);
}

TEST_F(PowerMonitorTickTest, ComponentsAndRailsFollowTheirCadence) {
    struct Case {
        bool cardVisible;
        int componentSamples;  // over 60 s of 1-s ticks, the first at 0 s
    };
    for (const Case c : {Case{false, 4}, Case{true, 13}}) {
        SCOPED_TRACE(c.cardVisible);
        // A new provider for each case starts its call counts at zero. It has to be in place
        // before makeMonitor, which hands it to the monitor.
        provider = std::make_shared<ScriptedProvider>(clock);
        provider->simulated = true;
        provider->component = ComponentPower{1, 2, 3, 0.5, 0.4, true};
        provider->set(batterySnapshot(-10));
        states.clear();
        makeMonitor();
        monitor->setComponentCardVisible(c.cardVisible);
        monitor->setPollingInterval(1);
        advance(0s);
        advance(60s);
        // Ticks at 0 through 60 s, both ends included, make 61. Components are sampled on far
        // fewer of them, and the last sample fills the states in between.
        EXPECT_EQ(provider->calls(), 61);
        EXPECT_EQ(provider->componentCalls(), c.componentSamples);
        EXPECT_EQ(provider->railCalls(), 61) << "simulated rails come with every tick";
        ASSERT_EQ(states.size(), 61u);
        EXPECT_EQ(states.back().componentPower, provider->component) << "reused between samples";
        monitor->stop();
    }
}

TEST_F(PowerMonitorTickTest, ImplausibleComponentsAreRejectedFromTheState) {
    provider->simulated = true;
    // The other values are the same as in the tests where components are accepted, so the first
    // one alone causes the rejection.
    provider->component =
        ComponentPower{40, 2, 3, 0.5, 0.4, true};  // beyond the efficiency-core bound
    provider->set(batterySnapshot(-10));
    makeMonitor();
    tick();
    // The reading itself is still delivered; only its component part is left out.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].componentPower);
}

}  // namespace
}  // namespace pelmox::test
