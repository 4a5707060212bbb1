/*
 * Checks SerialQueue and its WorkItems: order, one item at a time, sync() and its results, delayed
 * work, cancelling and destruction. Work runs on the queue's own worker, so plain variables are
 * touched there and read back through sync() or after a drain, and gates fix the order wherever
 * two threads could race. Delayed work uses a VirtualClock, whose time moves only when a test
 * advances it. Sentinels and guards captured by closures show when the queue lets go of work it
 * will not run.
 */
#include "Platform/Concurrency/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Gate.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::drain;
using test::Gate;

// Opens a gate when destroyed: shows that a queue let go of the work that captured it.
class OpensOnDestruction {
public:
    explicit OpensOnDestruction(Gate& gate) : gate_(gate) {}
    // Not copyable, so the gate opens when the one shared object dies, not when some temporary
    // copy does.
    OpensOnDestruction(const OpensOnDestruction&) = delete;
    OpensOnDestruction& operator=(const OpensOnDestruction&) = delete;
    ~OpensOnDestruction() { gate_.open(); }

private:
    Gate& gate_;
};

TEST(WorkItemTest, PerformRunsUntilCancelled) {
    int runs = 0;
    WorkItem item([&] { ++runs; });
    item.perform();
    item.perform();
    EXPECT_FALSE(item.isCancelled());
    item.cancel();
    item.perform();
    EXPECT_TRUE(item.isCancelled());
    EXPECT_EQ(runs, 2);
}

TEST(WorkItemTest, CancelReleasesCapturesAndIsSafeFromInsideTheWork) {
    auto sentinel = std::make_shared<int>(7);
    int seen = 0;
    auto item = std::make_shared<WorkItem>([sentinel] {});
    // The work needs the address of the item that holds it, which exists only after construction.
    // It captures this pointer by reference and so sees the value assigned below.
    WorkItem* raw = nullptr;
    WorkItem selfCancelling([&seen, &raw, sentinel] {
        raw->cancel();
        seen = *sentinel;  // captures must still be alive after cancelling ourselves
    });
    raw = &selfCancelling;
    // The three owners are the local variable and the closures of the two items.
    EXPECT_EQ(sentinel.use_count(), 3);

    selfCancelling.perform();

    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(selfCancelling.isCancelled());
    item->cancel();
    // Reaching 1 takes both releases: the item that cancelled itself gave up its capture by the
    // time perform() returned, and the idle one did so on cancel().
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST(SerialQueueTest, KeepsEachSendersOrderAndNeverRunsTwoItemsAtOnce) {
    SerialQueue queue("com.pelmox.test");
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::vector<std::pair<int, int>> ran;  // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < kEach; ++i) {
                queue.async([&, sender, i] {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // that another item is still between its two counter updates.
                    if (running.fetch_add(1) != 0) ++overlaps;
                    ran.emplace_back(sender, i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& thread : senders) thread.join();
    // With the senders joined, the 2000 items (4 × 500) are already queued, and the drain lets
    // them finish before ran is read here.
    drain(queue);

    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kSenders * kEach));
    // Holds the index expected next from each sender. Items of different senders may interleave
    // freely, but those of one sender must come as 0, 1, 2 and so on.
    std::vector<int> next(kSenders, 0);
    for (const auto& [sender, i] : ran) {
        ASSERT_EQ(i, next[sender]) << "sender " << sender;
        ++next[sender];
    }
}

TEST(SerialQueueTest, SyncFromAnotherThreadRunsAfterEarlierWorkAndReturnsItsValue) {
    SerialQueue queue("com.pelmox.test");
    std::vector<int> values;
    for (int i = 0; i < 100; ++i) queue.async([&, i] { values.push_back(i); });

    // Queued behind the hundred items, so it sees them finished without a drain.
    const auto result = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        return values.size();
    });

    EXPECT_EQ(result, 100u);
}

TEST(SerialQueueTest, SyncHandsTheWorksExceptionToTheCaller) {
    SerialQueue queue("com.pelmox.test");
    // The stated int return type matters: a lambda that only throws would return void and not test
    // a sync() that hands back a value.
    EXPECT_THROW(queue.sync([]() -> int { throw std::invalid_argument("bad"); }),
                 std::invalid_argument);
    EXPECT_EQ(queue.sync([] { return 5; }), 5);  // the queue still works
}

TEST(SerialQueueTest, SyncFromTheQueueItselfRunsInline) {
    SerialQueue queue("com.pelmox.test");
    Gate done;
    std::thread::id outer;
    std::thread::id inner;
    queue.async([&] {
        outer = std::this_thread::get_id();
        // If sync() queued this and waited, the worker would be waiting for itself and the gate
        // would never open.
        inner = queue.sync([] { return std::this_thread::get_id(); });
        done.open();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(inner, outer);
    EXPECT_TRUE(queue.sync([&] { return queue.sync([&] { return queue.isCurrent(); }); }));
}

TEST(SerialQueueTest, IsCurrentOnlyOnItsOwnWorker) {
    SerialQueue queue("com.pelmox.poll");
    SerialQueue other("com.pelmox.database");
    EXPECT_EQ(queue.label(), "com.pelmox.poll");
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent() && !other.isCurrent(); }));
}

class SerialQueueDelayTest : public ::testing::Test {
protected:
    // Declared before the queue, which is built with it and is destroyed first.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<SerialQueue> queue = std::make_unique<SerialQueue>("com.pelmox.test", clock);
};

TEST_F(SerialQueueDelayTest, AsyncAfterRunsOnTheQueueWhenTheClockReachesTheDeadline) {
    std::vector<int> ran;
    bool onQueue = false;
    queue->asyncAfter(5s, [&] {
        ran.push_back(5);
        onQueue = queue->isCurrent();
    });
    queue->asyncAfter(2s, [&] { ran.push_back(2); });

    // One millisecond short of 5 s: the 2 s item is due and the 5 s item is not. The later step of
    // 1 ms lands exactly on the deadline, which counts as reached.
    clock->advance(4999ms);
    drain(*queue);
    EXPECT_EQ(queue->sync([&] { return ran; }), std::vector<int>{2});

    clock->advance(1ms);
    drain(*queue);
    EXPECT_EQ(queue->sync([&] { return ran; }), (std::vector<int>{2, 5}));
    EXPECT_TRUE(onQueue);
}

TEST_F(SerialQueueDelayTest, CancelledAsyncAfterNeverRuns) {
    std::atomic<int> runs{0};
    auto beforeDeadline = queue->asyncAfter(1s, [&] { ++runs; });
    beforeDeadline->cancel();

    // Cancelled after its deadline queued it, but before the queue got to it.
    Gate release;
    // Keeps the worker busy, so the item that comes due below has to wait in the queue.
    queue->async([&] { ASSERT_TRUE(release.wait()); });
    auto afterDeadline = queue->asyncAfter(2s, [&] { ++runs; });
    // Passes both the 1 s and the 2 s deadline, so the first cancelled item gets its chance to run
    // as well.
    clock->advance(3s);
    afterDeadline->cancel();
    // Released only after the cancel, or the worker could reach the item first.
    release.open();
    drain(*queue);

    EXPECT_EQ(runs.load(), 0);
}

TEST_F(SerialQueueDelayTest, DeadlineAfterTheQueueIsGoneDoesNothing) {
    auto sentinel = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    queue->asyncAfter(1s, [&ran, sentinel] { ran = true; });
    // The clock is still alive here, and advancing it past the deadline must neither run the work
    // nor keep its closure.
    queue.reset();

    clock->advance(2s);

    EXPECT_FALSE(ran.load());
    EXPECT_EQ(clock->pendingCount(), 0u);
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST(SerialQueueLifetimeTest, DestructionFinishesTheRunningItemAndDropsTheRest) {
    auto queue = std::make_unique<SerialQueue>("com.pelmox.test");
    // Can be used after the queue is gone: async() through it then returns false instead of
    // queueing.
    auto weak = queue->weakRef();
    Gate started;
    Gate droppedReleased;
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> secondRan{false};
    queue->async([&] {
        started.open();
        // Keep running until the destructor has begun: from then on the queue refuses work.
        while (weak.async([] {})) std::this_thread::yield();
        firstFinished = true;
    });
    auto guard = std::make_shared<OpensOnDestruction>(droppedReleased);
    queue->async([&secondRan, guard] { secondRan = true; });
    // Leaves the queued closure as the only owner, so the gate opens exactly when the queue
    // destroys that closure.
    guard.reset();
    // The first item must be running before the queue is destroyed, or it would be dropped like
    // the second.
    ASSERT_TRUE(started.wait());

    queue.reset();

    EXPECT_TRUE(firstFinished.load());
    EXPECT_FALSE(secondRan.load());
    // Checked without waiting, because the dropped work must be gone by the time the destructor
    // returns.
    EXPECT_TRUE(droppedReleased.isOpen());
    EXPECT_FALSE(weak.async([] {}));
}

TEST(SerialQueueLifetimeTest, DestroyedFromItsOwnWorkStopsAfterThatItem) {
    auto queue = std::make_unique<SerialQueue>("com.pelmox.test");
    // The worker resets the unique_ptr, so this thread posts through a plain pointer and does so
    // only before bothQueued opens, while the queue is sure to exist.
    auto* raw = queue.get();
    Gate bothQueued;
    Gate droppedReleased;
    std::atomic<bool> secondRan{false};
    raw->async([&] {
        ASSERT_TRUE(bothQueued.wait());
        // Runs the destructor on the queue's own worker, where waiting for the running item to
        // finish would mean waiting for itself.
        queue.reset();
    });
    auto guard = std::make_shared<OpensOnDestruction>(droppedReleased);
    raw->async([&secondRan, guard] { secondRan = true; });
    guard.reset();
    bothQueued.open();

    // The drop happens on the worker, so this thread has to wait for it. Once the gate is open the
    // second closure is gone and can no longer run.
    ASSERT_TRUE(droppedReleased.wait());
    EXPECT_FALSE(secondRan.load());
}

}  // namespace
}  // namespace pelmox
