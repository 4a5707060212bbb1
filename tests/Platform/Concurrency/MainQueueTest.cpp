/*
 * Drives a PumpedMainQueue in two ways: by hand, where pump() runs what is queued and returns how
 * many items ran, and through run(), which keeps processing on a thread until quit(). Work may be
 * posted from other threads, but it runs on the thread that pumps, which also becomes the current
 * one. The vectors the work fills need no lock, because the tests read them only on the pumping
 * thread or after joining it.
 */
#include "Platform/Concurrency/PumpedMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Gate.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::Gate;

TEST(PumpedMainQueueTest, PumpRunsWhatWasQueuedInPostingOrder) {
    PumpedMainQueue main;
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) main.post([&, i] { ran.push_back(i); });
    });
    poster.join();

    EXPECT_EQ(main.pump(), 50u);
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_EQ(main.pump(), 0u);
}

TEST(PumpedMainQueueTest, WorkPostedDuringAPumpWaitsForTheNext) {
    PumpedMainQueue main;
    std::vector<std::string> ran;
    // A pump covers only what was queued when it began: two items here, leaving the nested one for
    // the next pump. Otherwise work that keeps posting itself would never let a pump return.
    main.post([&] {
        ran.push_back("first");
        main.post([&] { ran.push_back("posted by first"); });
    });
    main.post([&] { ran.push_back("second"); });

    EXPECT_EQ(main.pump(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(ran.back(), "posted by first");
}

TEST(PumpedMainQueueTest, IsCurrentOnTheThreadThatDrivesIt) {
    PumpedMainQueue main;
    // Before anything has pumped, the thread that created the queue counts as current.
    EXPECT_TRUE(main.isCurrent());
    bool elsewhere = true;
    std::thread([&] { elsewhere = main.isCurrent(); }).join();
    EXPECT_FALSE(elsewhere);

    bool insidePump = false;
    main.post([&] { insidePump = main.isCurrent(); });
    std::thread([&] { main.pump(); }).join();
    EXPECT_TRUE(insidePump);
    EXPECT_FALSE(main.isCurrent());  // the pumping thread took over
}

TEST(PumpedMainQueueTest, WaitForWorkWakesOnAPostFromAnotherThread) {
    PumpedMainQueue main;
    EXPECT_FALSE(main.waitForWork(1ms));
    std::thread poster([&] { main.post([] {}); });
    // The post may come before or during the wait, and both must give true. The wait leaves the
    // item queued, so the pump below still finds it.
    EXPECT_TRUE(main.waitForWork(10000ms));
    poster.join();
    EXPECT_EQ(main.pump(), 1u);
}

TEST(PumpedMainQueueTest, RunProcessesWorkUntilQuit) {
    PumpedMainQueue main;
    Gate returned;
    std::vector<int> ran;  // touched only by the running thread until it returns
    bool allOnMain = true;
    std::thread loop([&] {
        main.run();
        returned.open();
    });
    // These posts may arrive before the loop thread has entered run(); they stay queued until it
    // does.
    for (int i = 0; i < 20; ++i) {
        main.post([&, i] {
            ran.push_back(i);
            allOnMain = allOnMain && main.isCurrent();
        });
    }
    // Quitting from inside the queue places it behind the twenty items, so they run first.
    main.post([&] { main.quit(); });
    main.post([&] { ran.push_back(-1); });  // queued after quit: left for later

    ASSERT_TRUE(returned.wait());
    loop.join();
    ASSERT_EQ(ran.size(), 20u);
    EXPECT_EQ(ran.back(), 19);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(ran.back(), -1);
}

TEST(PumpedMainQueueTest, QuitBeforeRunEndsTheNextRunOnly) {
    PumpedMainQueue main;
    // The early quit is remembered and used up by the next run, so the second run has to keep
    // going until it gets a quit of its own.
    main.quit();
    main.run();  // returns at once

    Gate returned;
    std::thread loop([&] {
        main.run();
        returned.open();
    });
    Gate running;
    main.post([&] { running.open(); });
    // Proves that the second run is processing work. Without it, a closed returned gate could just
    // mean that the thread had not started.
    ASSERT_TRUE(running.wait());
    EXPECT_FALSE(returned.isOpen());
    main.quit();
    EXPECT_TRUE(returned.wait());
    loop.join();
}

}  // namespace
}  // namespace pelmox
