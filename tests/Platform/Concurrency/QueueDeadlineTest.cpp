// Deadlines on the real clock that a SerialQueue's worker waits for itself, without the clock's
// thread. The deadlines are milliseconds away and every wait is for a gate, never a sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/SystemClock.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Gate.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::drain;
using test::Gate;

class QueueDeadlineTest : public ::testing::Test {
protected:
    MonotonicTime in(Duration delay) const { return clock->monotonicNow() + delay; }

    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::unique_ptr<SerialQueue> queue = std::make_unique<SerialQueue>("com.pelmox.test", clock);
};

TEST_F(QueueDeadlineTest, OnlyTheQueuesOwnRealClockIsWaitedForOnTheWorker) {
    const auto weak = queue->weakRef();
    EXPECT_TRUE(weak.waitsForDeadlinesOf(clock));
    EXPECT_FALSE(weak.waitsForDeadlinesOf(std::make_shared<SystemClock>()));
    EXPECT_FALSE(weak.waitsForDeadlinesOf(std::make_shared<VirtualClock>()));

    auto virtualClock = std::make_shared<VirtualClock>();
    SerialQueue onVirtualTime("com.pelmox.test", virtualClock);
    EXPECT_FALSE(onVirtualTime.weakRef().waitsForDeadlinesOf(virtualClock));
}

TEST_F(QueueDeadlineTest, DeadlinesRunOnTheWorkerInDeadlineOrderWithoutTheClocksThread) {
    std::vector<int> ran;  // touched on the queue only
    bool onQueue = true;
    Gate done;
    const auto weak = queue->weakRef();
    // Far enough past the other two that a test thread held up between the calls keeps the order.
    ASSERT_TRUE(weak.asyncAt(clock, in(500ms), Duration::zero(), [&] {
        ran.push_back(3);
        onQueue = onQueue && queue->isCurrent();
        done.open();
    }));
    ASSERT_TRUE(weak.asyncAt(clock, in(2ms), Duration::zero(), [&] {
        ran.push_back(1);
        onQueue = onQueue && queue->isCurrent();
    }));
    queue->asyncAfter(10ms, [&] {
        ran.push_back(2);
        onQueue = onQueue && queue->isCurrent();
    });
    EXPECT_EQ(clock->pendingCount(), 0u) << "the clock's thread is not involved";

    ASSERT_TRUE(done.wait());
    EXPECT_EQ(queue->sync([&] { return ran; }), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(onQueue);
}

TEST_F(QueueDeadlineTest, ASoonerDeadlineWakesAWorkerWaitingForALaterOne) {
    Gate soon;
    const auto weak = queue->weakRef();
    ASSERT_TRUE(weak.asyncAt(clock, in(1h), Duration::zero(), [] {}));
    drain(*queue);  // the worker now waits for the hour
    ASSERT_TRUE(weak.asyncAt(clock, in(1ms), Duration::zero(), [&] { soon.open(); }));
    EXPECT_TRUE(soon.wait());
}

TEST_F(QueueDeadlineTest, CancelledAsyncAfterNeverRuns) {
    std::atomic<bool> ran{false};
    Gate later;
    // Long enough that the cancel, on this thread, comes first even on a busy machine.
    queue->asyncAfter(50ms, [&] { ran = true; })->cancel();
    queue->asyncAfter(100ms, [&] { later.open(); });
    ASSERT_TRUE(later.wait());
    EXPECT_FALSE(ran.load());
}

TEST_F(QueueDeadlineTest, AnotherClocksDeadlineStillComesFromThatClock) {
    auto virtualClock = std::make_shared<VirtualClock>();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(queue->weakRef().asyncAt(virtualClock, virtualClock->monotonicNow() + 1s,
                                         Duration::zero(), [&] { ran = true; }));
    drain(*queue);
    EXPECT_FALSE(ran.load());
    virtualClock->advance(1s);
    drain(*queue);
    EXPECT_TRUE(ran.load());
}

TEST_F(QueueDeadlineTest, DestroyingTheQueueDropsWorkWaitingForADeadline) {
    auto sentinel = std::make_shared<int>(0);
    const auto weak = queue->weakRef();
    ASSERT_TRUE(weak.asyncAt(clock, in(1h), Duration::zero(), [sentinel] {}));
    queue->asyncAfter(1h, [sentinel] {});
    queue.reset();
    EXPECT_EQ(sentinel.use_count(), 1);
    EXPECT_FALSE(weak.asyncAt(clock, in(1ms), Duration::zero(), [] {}));
    EXPECT_FALSE(weak.waitsForDeadlinesOf(clock));
}

TEST_F(QueueDeadlineTest, TimerTicksOnTheQueueWithoutTheClocksThreadUntilCancelled) {
    std::atomic<int> ticks{0};
    bool onQueue = true;
    Gate thirdTick;
    TimerSource timer(*queue, clock);
    timer.schedule(Duration::zero(), 1ms, [&] {
        onQueue = onQueue && queue->isCurrent();
        if (++ticks == 3) thirdTick.open();
    });
    timer.resume();
    ASSERT_TRUE(thirdTick.wait());
    EXPECT_EQ(clock->pendingCount(), 0u);

    // Cancelled on the queue: no tick runs after the one that cancels.
    int atCancel = 0;
    queue->sync([&] {
        timer.cancel();
        atCancel = ticks.load();
    });
    Gate past;
    queue->asyncAfter(5ms, [&] { past.open(); });
    ASSERT_TRUE(past.wait());
    EXPECT_EQ(queue->sync([&] { return ticks.load(); }), atCancel);
    EXPECT_TRUE(queue->sync([&] { return onQueue; }));
}

}  // namespace
}  // namespace pelmox
