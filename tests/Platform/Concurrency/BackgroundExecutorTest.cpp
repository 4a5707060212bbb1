/*
 * Checks on which thread the executors run work and what destroying a pool waits for.
 * InlineExecutor finishes the work before run() returns, while ThreadPoolExecutor hands it to its
 * workers. The pool tests follow the workers through locals guarded by a mutex and a condition
 * variable, declared before the pool because the work refers to them.
 */
#include "Platform/Concurrency/BackgroundExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace pelmox {
namespace {

TEST(BackgroundExecutorTest, InlineRunsOnTheCallingThreadAtOnce) {
    InlineExecutor executor;
    std::thread::id ranOn;
    executor.run([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(BackgroundExecutorTest, ThePoolRunsWorkSideBySideOffTheCallingThread) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int done = 0;
    std::set<std::thread::id> threads;
    {
        ThreadPoolExecutor pool("test.pool", 2);
        // Each item waits until both run at once: a single worker would never get there.
        for (int item = 0; item < 2; ++item) {
            pool.run([&] {
                std::unique_lock lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++running;
                changed.notify_all();
                // Waiting gives up the mutex, which lets the other worker enter and raise running
                // to 2.
                changed.wait(lock, [&] { return running == 2; });
                ++done;
                changed.notify_all();
            });
        }
        // Declared after the pool, so the mutex is released before the pool is destroyed at the
        // end of the block.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return done == 2; }));
    }
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(BackgroundExecutorTest, DestructionWaitsForTheRunningItem) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<int> finished{0};
    auto pool = std::make_unique<ThreadPoolExecutor>("test.pool", 1);
    pool->run([&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        ++finished;
    });
    {
        // Destruction must find the item running, not still queued, or the test would show nothing
        // about waiting for it.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started; }));
    }
    // The reset blocks until the item ends, and the item ends only once this thread sets release,
    // so resetting here instead would deadlock.
    std::thread destroyer([&] { pool.reset(); });
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    destroyer.join();
    EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace pelmox
