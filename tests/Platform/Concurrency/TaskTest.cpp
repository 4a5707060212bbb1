/*
 * Coroutine tasks are driven step by step on a main queue that runs only when pumped. A detached
 * task runs on the calling thread until it first has to wait, so the tests can look at its state
 * before and after each pump. A sleep needs two steps in order: the clock must reach the deadline,
 * then the queue must be pumped. Coroutine lambdas take what they use as parameters, because
 * captures live in the lambda object and not in the coroutine frame. A live task count of zero
 * shows that finished tasks are gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/Eventually.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

Task<int> answer() { co_return 42; }

Task<int> failing() {
    throw std::runtime_error("broken");
    // Though unreachable, this co_return makes the function a coroutine. Without it the exception
    // would leave the call itself instead of surfacing at the co_await.
    co_return 0;
}

Task<int> sum(std::vector<int>* trace) {
    trace->push_back(1);
    const int a = co_await answer();
    trace->push_back(2);
    int b = 0;
    try {
        b = co_await failing();
    } catch (const std::runtime_error& error) {
        trace->push_back(3);
        b = -1;
    }
    // With a = 42 and b = -1 from the handler, the result is 41.
    co_return a + b;
}

TEST(TaskTest, AwaitingRunsInlineAndCarriesValuesAndExceptions) {
    std::vector<int> trace;
    std::optional<int> result;
    startDetached<int>(sum(&trace), [&](std::optional<int> value, std::exception_ptr) { result = value; });
    // Nothing was pumped: the whole chain of awaits ran to its end inside startDetached.
    EXPECT_EQ(trace, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(result, 41);
    EXPECT_EQ(liveDetachedTaskCount(), 0u);
}

TEST(TaskTest, LazyTaskDoesNothingUntilStartedAndCanBeDroppedUnstarted) {
    std::vector<int> trace;
    {
        // Calling the coroutine only creates its frame. Dropping it unstarted means that not even
        // the first push_back runs.
        Task<int> unused = sum(&trace);
    }
    EXPECT_TRUE(trace.empty());
}

TEST(TaskTest, DetachedTaskReportsItsException) {
    std::exception_ptr seen;
    startDetached(
        []() -> Task<void> {
            throw std::logic_error("nope");
            co_return;
        }(),
        [&](std::exception_ptr error) { seen = error; });
    // This must be an ASSERT, as rethrowing a null exception_ptr is undefined behaviour.
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), std::logic_error);
}

// The shared pointers are copied into the coroutine frame and keep clock and queue alive across
// suspensions. The trace is a raw pointer, so the caller's vector must outlive the task.
Task<void> sleeper(std::shared_ptr<VirtualClock> clock, std::shared_ptr<PumpedMainQueue> queue,
                   std::vector<std::string>* trace) {
    trace->push_back("start");
    MainThreadSleep first(clock, queue, 3s);
    co_await first;
    trace->push_back("after 3 s");
    // Even a sleep of zero suspends: the caller still sees "after 3 s" as the last entry until it
    // advances and pumps again.
    MainThreadSleep second(clock, queue, 0s);
    co_await second;
    trace->push_back("after yield");
}

TEST(TaskTest, SleepResumesOnTheMainQueueWhenTheClockReachesTheDeadline) {
    auto clock = std::make_shared<VirtualClock>();
    auto queue = std::make_shared<PumpedMainQueue>();
    std::vector<std::string> trace;
    startDetached(sleeper(clock, queue, &trace));
    EXPECT_EQ(trace, std::vector<std::string>{"start"});
    // One millisecond short of the 3 s deadline, so the pump finds nothing to resume.
    clock->advance(2999ms);
    queue->pump();
    EXPECT_EQ(trace.size(), 1u);
    clock->advance(1ms);
    EXPECT_EQ(trace.size(), 1u) << "resumes only when the main queue runs";
    queue->pump();
    EXPECT_EQ(trace.back(), "after 3 s");
    clock->advance(0s);
    queue->pump();
    EXPECT_EQ(trace.back(), "after yield");
    EXPECT_EQ(liveDetachedTaskCount(), 0u);
}

TEST(TaskTest, SharedOutcomeResumesEveryWaiterWithTheSameResult) {
    auto queue = std::make_shared<PumpedMainQueue>();
    SharedOutcome<int> outcome(queue);
    std::vector<int> seen;
    // The outcome is passed by value, yet settling the caller's object resumes both waiters, so
    // copies share one state.
    auto waiter = [](SharedOutcome<int> shared, std::vector<int>* into) -> Task<void> {
        into->push_back(co_await shared);
    };
    startDetached(waiter(outcome, &seen));
    startDetached(waiter(outcome, &seen));
    EXPECT_TRUE(seen.empty());
    outcome.succeed(7);
    // The first result stands; this second one is ignored, and both waiters get 7.
    outcome.succeed(8);
    queue->pump();
    EXPECT_EQ(seen, (std::vector<int>{7, 7}));
    startDetached(waiter(outcome, &seen));
    EXPECT_EQ(seen.size(), 3u) << "a late waiter gets the settled value at once";
}

// The reply and its time-out come from two threads at once: exactly one decides, and the one
// waiting task resumes exactly once with the winner's value.
TEST(TaskTest, OneShotCompletesExactlyOnceUnderRacingThreads) {
    auto queue = std::make_shared<PumpedMainQueue>();
    constexpr int iterations = 250;
    int resumed = 0;
    int repliesWon = 0;
    for (int i = 0; i < iterations; ++i) {
        OneShot<bool> outcome(queue);
        std::optional<bool> got;
        startDetached(
            [](OneShot<bool> shot, std::optional<bool>* into, int* count) -> Task<void> {
                *into = co_await shot;
                ++*count;
            }(outcome, &got, &resumed));
        std::atomic<int> winners{0};
        // Both threads spin on this flag so that their complete calls come as close together as
        // possible.
        std::atomic<bool> go{false};
        std::thread reply([&] {
            while (!go.load()) {}
            // Only the call that settles the outcome returns true, so the two threads together
            // must count exactly one winner.
            if (outcome.complete(true)) winners.fetch_add(1);
        });
        std::thread timeout([&] {
            while (!go.load()) {}
            if (outcome.complete(false)) winners.fetch_add(1);
        });
        go.store(true);
        // Both joins come before the pump: the outcome is settled by then, so one pump is enough,
        // and neither thread still uses this round's locals.
        reply.join();
        timeout.join();
        queue->pump();
        ASSERT_EQ(winners.load(), 1);
        ASSERT_TRUE(got.has_value());
        if (*got) ++repliesWon;
    }
    EXPECT_EQ(resumed, iterations);
    EXPECT_EQ(liveDetachedTaskCount(), 0u);
    // Both sides must be able to win; with this many tries each wins at least once in practice,
    // but a scheduler may favour one, so only the count of completions is asserted.
    (void)repliesWon;
}

TEST(TaskTest, RunOffMainThreadResumesOnTheMainQueue) {
    auto queue = std::make_shared<PumpedMainQueue>();
    std::optional<std::thread::id> workThread;
    std::optional<std::thread::id> resumedOn;
    // The lambda object is gone once this statement ends, while its coroutine may still be
    // suspended; parameters survive in the frame where captures would not.
    startDetached(
        [](std::shared_ptr<PumpedMainQueue> q, std::optional<std::thread::id>* work,
           std::optional<std::thread::id>* resumed) -> Task<void> {
            std::function<int()> job = [work] {
                *work = std::this_thread::get_id();
                return 1;
            };
            auto offMain = runOffMainThread<int>(q, std::move(job));
            co_await offMain;
            *resumed = std::this_thread::get_id();
        }(queue, &workThread, &resumedOn));
    // The work may finish before the task suspends: then it goes on at once, on this thread.
    ASSERT_TRUE(test::eventually(*queue, [&resumedOn] { return resumedOn.has_value(); }));
    // This thread pumps the queue, so the task has to resume here, whereas the job must have run
    // on another thread.
    EXPECT_EQ(*resumedOn, std::this_thread::get_id());
    EXPECT_NE(*workThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace pelmox
