/*
 * Virtual time stands still until a test advances it. An advance fires the due callbacks in order,
 * each with the clock standing at its firing moment, and then leaves the clock at the end of the
 * step. Wall and monotonic time move together that way, while setting the wall time leaves the
 * monotonic clock and its deadlines alone. A callback with leeway may fire after its deadline to
 * share a wake-up with others. Callbacks that have not fired yet stay in the pending count, which
 * the tests use to check what is left.
 */
#include "Platform/Concurrency/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClockTest, StartsAtFixedTimes) {
    VirtualClock standard;
    EXPECT_EQ(standard.now(), std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
    EXPECT_EQ(standard.monotonicNow(), VirtualClock::monotonicOrigin());

    const WallTime chosen = std::chrono::sys_days{std::chrono::year{2025} / 3 / 30} + 1h;
    // A chosen start affects the wall clock only; the monotonic clock begins at the same origin as
    // in a default clock.
    VirtualClock custom(chosen);
    EXPECT_EQ(custom.now(), chosen);
    EXPECT_EQ(custom.monotonicNow(), standard.monotonicNow());
}

TEST(VirtualClockTest, AdvanceMovesWallAndMonotonicTogether) {
    VirtualClock clock;
    const WallTime wall = clock.now();
    const MonotonicTime origin = clock.monotonicNow();

    clock.advance(90min);
    EXPECT_EQ(clock.now(), wall + 90min);
    EXPECT_EQ(clock.monotonicNow(), origin + 90min);

    clock.advance(-5min);  // time never runs backwards
    EXPECT_EQ(clock.monotonicNow(), origin + 90min);
}

TEST(VirtualClockTest, FiresInDeadlineOrderTiesInSchedulingOrderAtTheirDeadlines) {
    VirtualClock clock;
    const MonotonicTime origin = clock.monotonicNow();
    const WallTime wallStart = clock.now();
    struct Fired {
        std::string name;
        Duration monotonic;
        Duration wall;
    };
    std::vector<Fired> fired;
    auto schedule = [&](std::string name, Duration at) {
        // The name is captured by value because the parameter is gone by the time the callback
        // runs.
        clock.callAt(origin + at, [&, name] {
            // Times are taken inside the callback, which shows that the clock stands at each
            // deadline and not already at the 4 s target.
            fired.push_back({name, clock.monotonicNow() - origin, clock.now() - wallStart});
        });
    };
    schedule("c", 3s);
    schedule("a", 1s);
    schedule("b1", 2s);
    schedule("b2", 2s);
    schedule("later", 5s);

    clock.advance(4s);

    const std::vector<Fired> expected = {
        {"a", 1s, 1s}, {"b1", 2s, 2s}, {"b2", 2s, 2s}, {"c", 3s, 3s}};
    // An ASSERT, because the loop below indexes fired up to the expected size.
    ASSERT_EQ(fired.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fired[i].name, expected[i].name);
        EXPECT_EQ(fired[i].monotonic, expected[i].monotonic);
        EXPECT_EQ(fired[i].wall, expected[i].wall);
    }
    // The clock goes on to 4 s although the last callback fired at 3 s; the one at 5 s remains
    // pending.
    EXPECT_EQ(clock.monotonicNow(), origin + 4s);
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(VirtualClockTest, DeadlineScheduledByACallbackFiresInTheSameAdvanceWhenInRange) {
    VirtualClock clock;
    const MonotonicTime origin = clock.monotonicNow();
    std::vector<Duration> fired;
    // A std::function, since a lambda cannot name itself. It is captured by reference and so must
    // stay in scope while the clock can fire it.
    std::function<void()> tick = [&] {
        fired.push_back(clock.monotonicNow() - origin);
        // The next deadline counts from the current firing time: 1 s, 3 s, 5 s, then 7 s, which
        // lies beyond the 6 s advance.
        clock.callAfter(2s, tick);
    };
    clock.callAfter(1s, tick);

    clock.advance(6s);

    EXPECT_EQ(fired, (std::vector<Duration>{1s, 3s, 5s}));
    EXPECT_EQ(clock.monotonicNow(), origin + 6s);
    EXPECT_EQ(clock.pendingCount(), 1u);  // the one at 7s
}

TEST(VirtualClockTest, OverdueDeadlineFiresOnTheNextAdvanceWithoutMovingTime) {
    VirtualClock clock;
    const MonotonicTime now = clock.monotonicNow();
    MonotonicTime seen{};
    // The deadline has already passed, yet callAt does not run the callback itself; seen keeps its
    // default value until the next advance.
    clock.callAt(now - 1s, [&] { seen = clock.monotonicNow(); });
    EXPECT_EQ(seen, MonotonicTime{});

    clock.advance(Duration::zero());

    // The callback reads the present time, not its missed deadline, because the clock does not
    // step back for it.
    EXPECT_EQ(seen, now);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Callbacks with leeway share one wake-up: the latest deadline that keeps every callback met on
// the way within its leeway. None fires before its deadline or after its deadline plus leeway.
TEST(VirtualClockTest, LeewayLetsOneWakeUpServeSeveralDeadlines) {
    // Both durations define a window from the deadline to the deadline plus leeway, with the
    // deadline measured from the clock's start.
    struct Timer {
        std::string name;
        Duration deadline;
        Duration leeway;
    };
    struct Case {
        const char* name;
        std::vector<Timer> timers;
        std::vector<std::pair<std::string, Duration>> expected;  // in firing order
    };
    // In the tightest-window case b must fire by 1.1 + 0.1 = 1.2 s. The latest deadline up to then
    // is c's 1.15 s, so a, b and c fire there and d waits for 1.3 s. In the chain, a's window
    // closes at 2 s, so the wake-up is at 1.9 s and d at 2.1 s stays apart.
    const Case cases[] = {
        {"alone: at its deadline", {{"a", 1s, 1s}}, {{"a", 1s}}},
        {"overlapping windows: at the later deadline",
         {{"b", 1300ms, 1s}, {"a", 1s, 500ms}},
         {{"a", 1300ms}, {"b", 1300ms}}},
        {"disjoint windows: apart",
         {{"a", 1s, 200ms}, {"b", 1500ms, 1s}},
         {{"a", 1s}, {"b", 1500ms}}},
        {"a deadline without leeway pins the wake-up",
         {{"a", 1s, 1s}, {"exact", 1200ms, 0s}, {"b", 1500ms, 1s}},
         {{"a", 1200ms}, {"exact", 1200ms}, {"b", 1500ms}}},
        {"the tightest window wins",
         {{"a", 1s, 2s}, {"b", 1100ms, 100ms}, {"c", 1150ms, 2s}, {"d", 1300ms, 2s}},
         {{"a", 1150ms}, {"b", 1150ms}, {"c", 1150ms}, {"d", 1300ms}}},
        {"a chain of windows",
         {{"a", 1s, 1s}, {"b", 1600ms, 1s}, {"c", 1900ms, 1s}, {"d", 2100ms, 1s}},
         {{"a", 1900ms}, {"b", 1900ms}, {"c", 1900ms}, {"d", 2100ms}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        const MonotonicTime origin = clock.monotonicNow();
        std::vector<std::pair<std::string, Duration>> fired;
        for (const auto& timer : c.timers) {
            clock.callAt(
                origin + timer.deadline,
                [&, name = timer.name] { fired.emplace_back(name, clock.monotonicNow() - origin); },
                timer.leeway);
        }
        clock.advance(10s);
        // Callbacks sharing a wake-up still fire in deadline order: the second case schedules b
        // first, yet a comes out first.
        EXPECT_EQ(fired, c.expected);
    }
}

TEST(VirtualClockTest, AWakeUpWithinTheLeewayWaitsForTheAdvanceThatReachesIt) {
    VirtualClock clock;
    const MonotonicTime origin = clock.monotonicNow();
    std::vector<std::string> fired;
    // The window from 1 s to 2 s contains b's exact deadline at 1.5 s, so at 1.4 s this callback
    // is past its deadline but still waiting.
    clock.callAt(origin + 1s, [&] { fired.push_back("a"); }, 1s);
    clock.callAt(origin + 1500ms, [&] { fired.push_back("b"); });

    clock.advance(1400ms);
    EXPECT_TRUE(fired.empty()) << "a waits for b's wake-up at 1.5 s";
    clock.advance(100ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
}

TEST(VirtualClockTest, SetWallTimeMovesOnlyTheWallClock) {
    VirtualClock clock;
    const MonotonicTime origin = clock.monotonicNow();
    bool fired = false;
    clock.callAfter(2s, [&] { fired = true; });

    // A jump of almost three months. If the 2 s delay were measured on wall time, the callback
    // would now be long overdue.
    const WallTime beforeDstChange =
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 29} + 59min;
    clock.setWallTime(beforeDstChange);
    EXPECT_EQ(clock.now(), beforeDstChange);
    EXPECT_EQ(clock.monotonicNow(), origin);
    EXPECT_FALSE(fired);

    clock.advance(2s);
    EXPECT_TRUE(fired);
    EXPECT_EQ(clock.now(), beforeDstChange + 2s);
}

TEST(VirtualClockTest, CallbacksScheduledFromOtherThreadsAllFire) {
    VirtualClock clock;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The delays run from 0 ms to 3 * 200 + 199 = 799 ms without repeats, and the zero
                // delay too has to wait for an advance.
                clock.callAfter(std::chrono::milliseconds(t * kEach + i), [&] { ++fired; });
            }
        });
    }
    // Joining first ensures that all 800 callbacks are registered before time moves.
    for (auto& thread : threads) thread.join();

    clock.advance(1h);

    EXPECT_EQ(fired.load(), kThreads * kEach);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

}  // namespace
}  // namespace pelmox
