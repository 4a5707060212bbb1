/*
 * Checks that QtMainQueue runs posted work on the GUI thread through Qt's event loop, in order and
 * not inside the call that posts it. Work can come from another thread, from the GUI thread itself
 * or with a deadline. The tests that need a running loop call exec() and let the queued work end
 * it; the others process the pending events once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "Platform/Concurrency/VirtualClock.h"
#include "Views/Shared/QtMainQueue.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

TEST(QtMainQueueTest, RunsWorkFromAnyThreadInPostingOrderOnTheGuiThread) {
    test::qtApplication();
    QtMainQueue queue;
    EXPECT_TRUE(queue.isCurrent());
    std::vector<int> order;
    bool ranOnMain = true;
    std::thread poster([&] {
        EXPECT_FALSE(queue.isCurrent());
        for (int i = 0; i < 100; ++i) {
            // i is captured by value because the loop moves on before the work runs; the rest by
            // reference, as those locals outlive exec().
            queue.post([&, i] {
                ranOnMain = ranOnMain && queue.isCurrent();
                order.push_back(i);
            });
        }
        // Posted last, so by the queue's own order the loop ends only after the 100 entries before
        // it have run.
        queue.post([] { QCoreApplication::quit(); });
    });
    // A guard against hanging: if the work never ends the loop, it exits with 7 after five seconds
    // and the check for 0 fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    poster.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(ranOnMain);
}

TEST(QtMainQueueTest, WorkPostedFromTheGuiThreadRunsLaterNotInline) {
    test::qtApplication();
    QtMainQueue queue;
    bool ran = false;
    queue.post([&ran] { ran = true; });
    EXPECT_FALSE(ran);
    test::processPostedEvents();
    EXPECT_TRUE(ran);
}

TEST(QtMainQueueTest, WorkQueuedWhenTheQueueGoesIsDropped) {
    test::qtApplication();
    // Declared outside the queue's scope, so work that wrongly survived the queue would still
    // write to a live variable and be noticed.
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&ran] { ran = true; });
    }
    test::processPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(QtMainQueueTest, TheGuiThreadWaitsForTheSystemClocksDeadlinesItself) {
    test::qtApplication();
    QtMainQueue queue;
    EXPECT_TRUE(queue.waitsForDeadlinesOf(Clock::system()));
    // A virtual clock moves only when it is advanced, so a real timer of the event loop can't tell
    // when its deadlines come.
    EXPECT_FALSE(queue.waitsForDeadlinesOf(std::make_shared<VirtualClock>()));
    const MonotonicTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    std::optional<MonotonicTime> ranAt;
    bool ranOnMain = false;
    queue.postAt(deadline, [&] {
        ranAt = std::chrono::steady_clock::now();
        ranOnMain = queue.isCurrent();
        QCoreApplication::quit();
    });
    EXPECT_FALSE(ranAt) << "never inline";
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ASSERT_TRUE(ranAt);
    EXPECT_TRUE(ranOnMain);
}

}  // namespace
}  // namespace pelmox
