#include "Utilities/RepeatingTicker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Ticks travel clock → timer queue → main queue. The virtual clock fires timers inside
// advance(), and both queues keep order, so once a later tick has run on the main thread every
// item posted before it has run too: that makes "exactly this many" checkable without waiting.
class RepeatingTickerTest : public ::testing::Test {
protected:
    // Pumps the main queue until `done` holds, counting every item that runs.
    [[nodiscard]] bool pumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            if (!mainQueue->waitForWork(10s)) return false;
            itemsRun += mainQueue->pump();
        }
        return true;
    }

    // Runs everything the ticker has posted so far by sending one last tick behind it, so extra
    // items would show in itemsRun. Call it once the expected ticks have run: the new start()
    // drops ticks still on their way. Leaves the ticker stopped; the last tick is one item.
    [[nodiscard]] bool settle(RepeatingTicker& ticker) {
        bool last = false;
        ticker.start(1s, [&last] { last = true; });
        clock->advance(1s);
        const bool arrived = pumpUntil([&] { return last; });
        ticker.stop();
        return arrived;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::size_t itemsRun = 0;
};

TEST_F(RepeatingTickerTest, TicksOnTheMainThreadOncePerInterval) {
    RepeatingTicker ticker(mainQueue, clock);
    int ticks = 0;
    bool alwaysOnMain = true;
    ticker.start(5s, [&] {
        ++ticks;
        alwaysOnMain = alwaysOnMain && mainQueue->isCurrent();
    });

    clock->advance(4999ms);
    clock->advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return ticks == 1; }));
    clock->advance(15s);
    ASSERT_TRUE(pumpUntil([&] { return ticks == 4; }));
    ASSERT_TRUE(settle(ticker));

    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(itemsRun, 5u);  // four ticks and the settling one
    EXPECT_TRUE(alwaysOnMain);
}

TEST_F(RepeatingTickerTest, StartingAgainLeavesOneTimerOnTheNewSchedule) {
    RepeatingTicker ticker(mainQueue, clock);
    int first = 0;
    int second = 0;
    ticker.start(5s, [&] { ++first; });
    clock->advance(4s);
    ticker.start(5s, [&] { ++second; });
    ticker.start(5s, [&] { ++second; });

    clock->advance(4s);  // past the first timer's deadline, before the new one's
    clock->advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return second == 1; }));
    clock->advance(10s);
    ASSERT_TRUE(pumpUntil([&] { return second == 3; }));
    ASSERT_TRUE(settle(ticker));

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(itemsRun, 4u);  // nothing from a replaced timer reached the main queue
}

TEST_F(RepeatingTickerTest, StopDropsATickAlreadyPostedAndEndsTheTimer) {
    RepeatingTicker ticker(mainQueue, clock);
    int ticks = 0;
    ticker.start(1s, [&] { ++ticks; });
    clock->advance(1s);
    ASSERT_TRUE(mainQueue->waitForWork(10s));

    ticker.stop();
    itemsRun += mainQueue->pump();
    clock->advance(10s);
    ASSERT_TRUE(settle(ticker));

    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(itemsRun, 2u);  // the dropped tick and the settling one
}

TEST_F(RepeatingTickerTest, DestructionDropsATickAlreadyPostedAndEndsTheTimer) {
    auto ticker = std::make_unique<RepeatingTicker>(mainQueue, clock);
    int ticks = 0;
    ticker->start(1s, [&] { ++ticks; });
    clock->advance(1s);
    ASSERT_TRUE(mainQueue->waitForWork(10s));

    ticker.reset();  // joins the timer queue: nothing can be posted after this
    EXPECT_EQ(mainQueue->pump(), 1u);
    clock->advance(10s);
    EXPECT_EQ(mainQueue->pump(), 0u);
    EXPECT_EQ(ticks, 0);
}

TEST_F(RepeatingTickerTest, StoppingReleasesTheClosure) {
    RepeatingTicker ticker(mainQueue, clock);
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    ticker.start(1s, [captured = std::move(captured)] { ++*captured; });
    EXPECT_FALSE(watch.expired());
    ticker.stop();
    EXPECT_TRUE(watch.expired());
}

// A main queue that waits for the virtual clock's deadlines itself, as the GUI thread waits for
// the system clock's: a timed job is posted when its deadline comes, by no other thread.
class DeadlineMainQueue final : public MainQueue {
public:
    DeadlineMainQueue(std::shared_ptr<VirtualClock> clock, std::shared_ptr<PumpedMainQueue> queue)
        : clock_(std::move(clock)), queue_(std::move(queue)) {}
    void post(std::function<void()> work) override { queue_->post(std::move(work)); }
    bool isCurrent() const override { return queue_->isCurrent(); }
    bool waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const override { return clock == clock_; }
    void postAt(MonotonicTime deadline, std::function<void()> work) override {
        ++timed;
        clock_->callAt(deadline, [queue = queue_, work = std::move(work)] { queue->post(work); });
    }
    int timed = 0;

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<PumpedMainQueue> queue_;
};

class RepeatingTickerOnMainTimeTest : public ::testing::Test {
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> pumped = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<DeadlineMainQueue> mainQueue = std::make_shared<DeadlineMainQueue>(clock, pumped);
};

TEST_F(RepeatingTickerOnMainTimeTest, EachTickIsTimedOnTheMainThreadAndSetsTheNext) {
    RepeatingTicker ticker(mainQueue, clock);
    int ticks = 0;
    ticker.start(5s, [&] { ++ticks; });
    for (int expected = 1; expected <= 3; ++expected) {
        clock->advance(4999ms);
        EXPECT_EQ(pumped->pump(), 0u);
        clock->advance(1ms);
        EXPECT_EQ(pumped->pump(), 1u);
        EXPECT_EQ(ticks, expected);
    }
    EXPECT_EQ(mainQueue->timed, 4) << "one deadline a tick, and the next one waiting";
}

TEST_F(RepeatingTickerOnMainTimeTest, ABusyMainThreadSkipsTheTicksItMissed) {
    RepeatingTicker ticker(mainQueue, clock);
    int ticks = 0;
    ticker.start(5s, [&] { ++ticks; });
    clock->advance(22s);  // the main thread is busy past four deadlines
    EXPECT_EQ(pumped->pump(), 1u);
    EXPECT_EQ(ticks, 1);
    clock->advance(2999ms);
    EXPECT_EQ(pumped->pump(), 0u);
    clock->advance(1ms);  // back on the grid: 25 s
    EXPECT_EQ(pumped->pump(), 1u);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RepeatingTickerOnMainTimeTest, StopAndRestartDropWhatTheOldTimerHadWaiting) {
    RepeatingTicker ticker(mainQueue, clock);
    int first = 0;
    int second = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    ticker.start(1s, [&first, captured = std::move(captured)] { ++first; });
    clock->advance(1s);  // posted, not yet run
    ticker.start(3s, [&] { ++second; });
    EXPECT_TRUE(watch.expired()) << "the replaced closure is let go";
    pumped->pump();
    clock->advance(2s);
    pumped->pump();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    clock->advance(1s);
    pumped->pump();
    EXPECT_EQ(second, 1);
    ticker.stop();
    clock->advance(10s);
    pumped->pump();
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace pelmox
