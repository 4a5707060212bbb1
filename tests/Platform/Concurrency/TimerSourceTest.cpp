#include "Platform/Concurrency/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Gate.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::drain;
using test::Gate;

class TimerSourceTest : public ::testing::Test {
protected:
    // Advances the clock, then waits until the handler runs it queued have finished.
    void advance(Duration delta) {
        clock->advance(delta);
        drain(*queue);
    }

    std::function<void()> counting() {
        return [this] { ++ticks; };
    }

    std::atomic<int> ticks{0};  // declared first so it outlives the queue's worker
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("com.pelmox.poll", clock);
};

TEST_F(TimerSourceTest, TicksExactlyOncePerElapsedInterval) {
    struct Case {
        const char* name;
        Duration initialDelay;
        Duration interval;
        Duration advanceBy;
        int steps;  // the advance split into this many equal parts
        int expected;
    };
    const Case cases[] = {
        {"five intervals at once", 1s, 1s, 5s, 1, 5},
        {"five intervals one by one", 1s, 1s, 5s, 5, 5},
        {"immediate first tick", 0s, 1s, 5s, 1, 6},
        {"just before the first tick", 2s, 1s, 1999ms, 1, 0},
        {"offset first tick", 500ms, 2s, 10s, 1, 5},
        {"offset first tick in steps", 500ms, 2s, 10s, 4, 5},
        {"zero interval ticks once", 3s, 0s, 10s, 1, 1},
        {"a thousand intervals", 1ms, 1ms, 1s, 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ticks = 0;
        TimerSource timer(queue, clock);
        timer.schedule(c.initialDelay, c.interval, counting());
        timer.resume();
        for (int i = 0; i < c.steps; ++i) advance(c.advanceBy / c.steps);
        EXPECT_EQ(ticks.load(), c.expected);
    }
}

TEST_F(TimerSourceTest, HandlerRunsOnTheQueue) {
    TimerSource timer(queue, clock);
    std::atomic<bool> onQueue{false};
    timer.schedule(1s, 1s, [&] { onQueue = queue->isCurrent(); });
    timer.start();
    advance(1s);
    EXPECT_TRUE(onQueue.load());
}

TEST_F(TimerSourceTest, NothingRunsBeforeResume) {
    TimerSource timer(queue, clock);
    timer.schedule(1s, 1s, counting());
    advance(3s);
    EXPECT_EQ(ticks.load(), 0);
}

TEST_F(TimerSourceTest, LateTickRunsOnceThenKeepsToTheOriginalGrid) {
    TimerSource timer(queue, clock);
    timer.schedule(1s, 1s, counting());  // grid: 1s, 2s, 3s, ...
    advance(3500ms);
    timer.resume();  // the 1s deadline is now 2.5 intervals overdue

    advance(0s);
    EXPECT_EQ(ticks.load(), 1);  // the missed 2s and 3s ticks are skipped, not burst
    advance(499ms);
    EXPECT_EQ(ticks.load(), 1);
    advance(1ms);
    EXPECT_EQ(ticks.load(), 2);  // at 4s, on the grid rather than 3.5s + 1s
    advance(1s);
    EXPECT_EQ(ticks.load(), 3);
}

// Ticks with leeway join the clock's wake-up for another deadline within it, but the grid stays
// where it was: the next tick is due an interval after the grid point, not after the late tick.
TEST_F(TimerSourceTest, LeewayJoinsAnotherWakeUpWithoutMovingTheGrid) {
    const MonotonicTime origin = clock->monotonicNow();
    std::vector<Duration> tickTimes;  // written on the queue, read after drain()
    TimerSource timer(queue, clock);
    timer.schedule(5s, 5s, [&] { tickTimes.push_back(clock->monotonicNow() - origin); }, 1s);
    timer.resume();
    // Deadlines that the clock wakes for anyway.
    for (const Duration at : {5600ms, 10900ms, 16500ms}) clock->callAt(origin + at, [] {});

    // In steps, so that each handler run reads the clock at the step its tick came in.
    const auto advanceInSteps = [&](Duration total) {
        for (Duration done{}; done < total; done += 100ms) advance(100ms);
    };
    advanceInSteps(5500ms);
    EXPECT_TRUE(tickTimes.empty()) << "never early, and waits for the 5.6 s wake-up";
    advanceInSteps(21s);
    // 10 s joins 10.9 s; 15 s has no wake-up within its leeway (16.5 s is too late) and runs
    // alone; 20 s and 25 s likewise.
    EXPECT_EQ(tickTimes, (std::vector<Duration>{5600ms, 10900ms, 15s, 20s, 25s}));
}

TEST_F(TimerSourceTest, RescheduleReplacesTheOldSchedule) {
    TimerSource timer(queue, clock);
    std::atomic<int> oldTicks{0};
    timer.schedule(1s, 1s, [&] { ++oldTicks; });
    timer.resume();
    advance(2500ms);
    ASSERT_EQ(oldTicks.load(), 2);

    timer.schedule(1s, 3s, counting());  // at 3.5s, then every 3s
    advance(10s);

    EXPECT_EQ(oldTicks.load(), 2);
    EXPECT_EQ(ticks.load(), 4);  // 3.5s, 6.5s, 9.5s, 12.5s
}

TEST_F(TimerSourceTest, RescheduleDropsHandlerRunsAlreadyQueued) {
    TimerSource timer(queue, clock);
    std::atomic<int> oldTicks{0};
    timer.schedule(1s, 1s, [&] { ++oldTicks; });
    timer.resume();
    Gate release;
    queue->async([&] { ASSERT_TRUE(release.wait()); });
    clock->advance(2s);  // two old runs wait behind the blocked item

    timer.schedule(10s, 10s, counting());
    release.open();
    drain(*queue);

    EXPECT_EQ(oldTicks.load(), 0);
    EXPECT_EQ(ticks.load(), 0);
}

TEST_F(TimerSourceTest, CancelFromInsideTheHandlerStopsTheTimer) {
    TimerSource timer(queue, clock);
    timer.schedule(1s, 1s, [&] {
        if (++ticks == 3) timer.cancel();
    });
    timer.resume();
    advance(10s);
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_TRUE(timer.isCancelled());
}

TEST_F(TimerSourceTest, CancelReturnsWhileTheHandlerIsStillRunning) {
    TimerSource timer(queue, clock);
    Gate handlerStarted;
    Gate release;
    std::atomic<bool> cancelReturnedFirst{false};
    std::atomic<bool> cancelReturned{false};
    timer.schedule(1s, 1s, [&] {
        ++ticks;
        handlerStarted.open();
        ASSERT_TRUE(release.wait());
        cancelReturnedFirst = cancelReturned.load();
    });
    timer.resume();
    clock->advance(1s);
    ASSERT_TRUE(handlerStarted.wait());

    timer.cancel();  // would hang here if it waited for the handler
    cancelReturned = true;
    release.open();
    advance(5s);

    EXPECT_TRUE(cancelReturnedFirst.load());
    EXPECT_EQ(ticks.load(), 1);
}

TEST_F(TimerSourceTest, CancelledTimerIgnoresLaterScheduleAndResume) {
    TimerSource timer(queue, clock);
    timer.cancel();
    timer.schedule(1s, 1s, counting());
    timer.resume();
    advance(5s);
    EXPECT_EQ(ticks.load(), 0);
}

TEST_F(TimerSourceTest, CancelFromAnotherThreadWhileTicking) {
    TimerSource timer(queue, clock);
    timer.schedule(1ms, 1ms, counting());
    timer.resume();
    Gate ticking;
    std::thread canceller([&] {
        ASSERT_TRUE(ticking.wait());
        timer.cancel();
    });
    clock->advance(10ms);
    ticking.open();
    for (int i = 0; i < 100; ++i) clock->advance(1ms);
    canceller.join();
    drain(*queue);
    const int atCancel = ticks.load();

    advance(1s);

    EXPECT_EQ(ticks.load(), atCancel);
}

TEST_F(TimerSourceTest, DestroyingTheTimerOrItsQueueStopsTicks) {
    {
        TimerSource timer(queue, clock);
        timer.schedule(1s, 1s, counting());
        timer.resume();
        advance(2s);
    }
    advance(5s);
    EXPECT_EQ(ticks.load(), 2);

    auto ownQueue = std::make_unique<SerialQueue>("com.pelmox.test", clock);
    TimerSource timer(*ownQueue, clock);
    timer.schedule(1s, 1s, counting());
    timer.resume();
    ownQueue.reset();
    clock->advance(5s);
    EXPECT_EQ(ticks.load(), 2);
}

}  // namespace
}  // namespace pelmox
