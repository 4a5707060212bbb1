/*
 * Exercises SystemClock on real time: its readings, the order in which deadlines fire, leeway,
 * wake-ups of the timer thread, and shutdown. Callbacks run on the clock's own thread, so the
 * tests wait on gates and guard shared vectors with a mutex. Where a result could depend on
 * timing, the test first brings the timer thread into a known state, either held inside a callback
 * or asleep.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/SystemClock.h"
#include "Platform/Gate.h"
#include "Support/Eventually.h"
#include "Support/ThreadStates.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::Gate;

TEST(SystemClockTest, ReadsTheRealClocks) {
    SystemClock clock;
    const auto wallBefore = std::chrono::system_clock::now();
    const auto monotonicBefore = std::chrono::steady_clock::now();
    // Each reading has to lie between two direct readings of the matching standard clock. Equality
    // is allowed because consecutive readings can be the same.
    const WallTime wall = clock.now();
    const MonotonicTime monotonic = clock.monotonicNow();
    EXPECT_LE(wallBefore, wall);
    EXPECT_LE(wall, std::chrono::system_clock::now());
    EXPECT_LE(monotonicBefore, monotonic);
    EXPECT_LE(monotonic, std::chrono::steady_clock::now());
}

TEST(SystemClockTest, FiresInDeadlineOrderTiesInSchedulingOrder) {
    SystemClock clock;
    // Hold the timer thread in a first callback so every later deadline is queued before any
    // of them can fire; the order then depends only on the heap.
    Gate blockerRunning;
    Gate releaseBlocker;
    clock.callAt(clock.monotonicNow(), [&] {
        blockerRunning.open();
        ASSERT_TRUE(releaseBlocker.wait());
    });
    // Until the blocker is known to be running, the timer thread could still fire "a1", due at
    // once, before "a2" is queued.
    ASSERT_TRUE(blockerRunning.wait());

    std::mutex mutex;
    std::vector<std::string> fired;
    Gate allFired;
    // The name is copied into the callback because record's own parameter is gone by the time the
    // callback fires.
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            fired.push_back(name);
            if (fired.size() == 4) allFired.open();
        };
    };
    // One base for the four deadlines makes "a1" and "a2" an exact tie. Scheduled as c, a1, b, a2,
    // they must fire as a1, a2 (both +0), b (+1 ms), c (+2 ms).
    const MonotonicTime base = clock.monotonicNow();
    clock.callAt(base + 2ms, record("c"));
    clock.callAt(base, record("a1"));
    clock.callAt(base + 1ms, record("b"));
    clock.callAt(base, record("a2"));
    releaseBlocker.open();

    ASSERT_TRUE(allFired.wait());
    std::lock_guard lock(mutex);
    EXPECT_EQ(fired, (std::vector<std::string>{"a1", "a2", "b", "c"}));
}

// The first callback's leeway lets it wait for the second's deadline: it never runs early, and
// both run in one wake-up, in deadline order.
TEST(SystemClockTest, LeewayDefersACallbackToAWakeUpWithinIt) {
    SystemClock clock;
    std::mutex mutex;
    std::vector<std::pair<std::string, MonotonicTime>> fired;
    Gate bothFired;
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            fired.emplace_back(name, clock.monotonicNow());
            if (fired.size() == 2) bothFired.open();
        };
    };
    const MonotonicTime base = clock.monotonicNow();
    clock.callAt(base + 100ms, record("exact"));
    // The hour of leeway allows this call any time from 5 ms to 1 h 5 ms after base. The exact
    // deadline forces a wake-up at 100 ms, which falls in that window, so both run then.
    clock.callAt(base + 5ms, record("early"), 1h);

    ASSERT_TRUE(bothFired.wait());
    std::lock_guard lock(mutex);
    EXPECT_EQ(fired[0].first, "early");
    EXPECT_EQ(fired[1].first, "exact");
    EXPECT_GE(fired[0].second, base + 100ms) << "served by the wake-up for the later deadline";
}

// Times the timer thread gave up the processor to wait: each is a wake-up after it.
long waitsOfThread(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix test passes over the "nonvoluntary_ctxt_switches:" line, and stol skips the
        // blank after the colon. A thread whose status can't be read yields -1, which the caller
        // rejects.
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST(SystemClockTest, OnlyASoonerDeadlineWakesTheSleepingTimerThread) {
    SystemClock clock;
    std::atomic<pid_t> timerThread = 0;
    Gate ran;
    clock.callAfter(0ms, [&] {
        // The id is stored before the gate opens, so it is set once the wait below returns.
        timerThread = ::gettid();
        ran.open();
    });
    ASSERT_TRUE(ran.wait());
    // A wake-up makes the thread runnable at once; it counts as a wait once it sleeps again.
    const auto asleep = [&] { return test::threadAsleep(::getpid(), timerThread); };
    clock.callAfter(1h, [] {});
    ASSERT_TRUE(test::eventually(asleep)) << "asleep until the hour is up";
    // Counted only after the thread has settled on the one-hour deadline, because scheduling that
    // one may itself have woken it.
    const long before = waitsOfThread(timerThread);
    ASSERT_GE(before, 0);
    for (int i = 0; i < 20; ++i) {
        clock.callAfter(2h, [] {});
        ASSERT_TRUE(test::eventually(asleep)) << "each finds it asleep";
    }
    // Had each of the twenty two-hour deadlines woken the thread, the count would have grown by
    // about 20, far above the 2 allowed here.
    EXPECT_LE(waitsOfThread(timerThread) - before, 2) << "later deadlines left it asleep";

    Gate sooner;
    clock.callAfter(1ms, [&] { sooner.open(); });
    EXPECT_TRUE(sooner.wait()) << "a sooner one woke it";
}

TEST(SystemClockTest, CallbackMayScheduleAnother) {
    SystemClock clock;
    Gate second;
    // The inner call is made on the timer thread itself, so it would hang if the clock ran
    // callbacks while holding a lock that callAfter needs.
    clock.callAfter(0ms, [&] { clock.callAfter(1ms, [&] { second.open(); }); });
    EXPECT_TRUE(second.wait());
}

TEST(SystemClockTest, DestructionDropsPendingCallbacksWithoutWaitingForThem) {
    auto sentinel = std::make_shared<int>(0);
    bool fired = false;
    {
        SystemClock clock;
        // The closure holds a second reference to the sentinel. A count of 1 after the block shows
        // that the clock destroyed the closure as well as not calling it.
        clock.callAfter(1h, [&fired, sentinel] { fired = true; });
        EXPECT_EQ(clock.pendingCount(), 1u);
    }
    EXPECT_FALSE(fired);
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST(SystemClockTest, ShutdownIgnoresLaterDeadlines) {
    SystemClock clock;
    clock.shutdown();
    clock.callAfter(0ms, [] {});
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(SystemClockTest, ProcessClockIsSharedAndFires) {
    auto clock = Clock::system();
    EXPECT_EQ(clock, Clock::system());
    Gate fired;
    clock->callAfter(0ms, [&] { fired.open(); });
    // Waiting here also keeps the gate alive until the callback that refers to it has opened it.
    EXPECT_TRUE(fired.wait());
}

}  // namespace
}  // namespace pelmox
