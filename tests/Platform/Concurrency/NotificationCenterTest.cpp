/*
 * Checks how NotificationCenter routes a post: to the observers registered under that name, in
 * registration order, on the posting thread and before post() returns. An observer lasts as long
 * as the Subscription returned by addObserver, so the tests keep these tokens in named variables
 * or a vector. Each local center is declared before its tokens and therefore outlives them.
 */
#include "Platform/Concurrency/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pelmox {
namespace {

TEST(NotificationCenterTest, DeliversToObserversOfThatNameOnly) {
    NotificationCenter center;
    std::vector<Notification> low;
    std::vector<Notification> other;
    auto lowToken = center.addObserver("PelmoxLowBattery", [&](const Notification& n) {
        low.push_back(n);
    });
    auto otherToken = center.addObserver("PelmoxOther", [&](const Notification& n) {
        other.push_back(n);
    });

    center.post("PelmoxLowBattery", {{"percent", 9}});
    // A name without observers is a valid post that reaches nobody.
    center.post("PelmoxUnobserved", {{"percent", 1}});

    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].name, "PelmoxLowBattery");
    EXPECT_EQ(low[0].payload, (nlohmann::json{{"percent", 9}}));
    EXPECT_TRUE(other.empty());
}

TEST(NotificationCenterTest, CallsObserversInRegistrationOrderOnThePostingThread) {
    NotificationCenter center;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // Held outside the loop: a token that died at the end of its pass would take its observer with
    // it before the post.
    std::vector<Subscription> tokens;
    for (int i = 0; i < 3; ++i) {
        tokens.push_back(center.addObserver("n", [&, i](const Notification&) {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }

    std::thread poster([&] { center.post("n"); });
    // Read before the join, after which the thread object no longer has the id of the thread it
    // ran.
    const auto posterId = poster.get_id();
    poster.join();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, posterId));
}

TEST(NotificationCenterTest, ObserverStopsWhenItsSubscriptionEnds) {
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
        EXPECT_EQ(center.observerCount("n"), 1u);
        center.post("n");
    }
    // The token ended with the block, so this post finds no observer and the count stays at 1.
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenterTest, ObserverAddedDuringAPostHearsTheNextOne) {
    NotificationCenter center;
    std::vector<std::string> calls;
    Subscription late;
    auto first = center.addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        // Registers the late observer only once, in the middle of the first post. That post
        // doesn't reach it; the second calls "first" and then "late", which gives first, first,
        // late.
        if (!late.isActive()) {
            late = center.addObserver("n", [&](const Notification&) { calls.push_back("late"); });
        }
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(NotificationCenterTest, SharedCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::shared(), &NotificationCenter::shared());
    int calls = 0;
    // The shared center outlives this test, so the token must remove the observer before the
    // counter it refers to goes away. The name is special to this test to keep other posts out of
    // the count.
    auto token = NotificationCenter::shared().addObserver("PelmoxSharedCenterTest",
                                                          [&](const Notification&) { ++calls; });
    NotificationCenter::shared().post("PelmoxSharedCenterTest");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, PostsAndObserversFromManyThreads) {
    NotificationCenter center;
    std::atomic<int> received{0};
    auto token = center.addObserver("n", [&](const Notification& n) {
        received += n.payload.get<int>();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "own" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                // Ends with each pass, so observers come and go on four threads while others are
                // posting.
                auto extra = center.addObserver(own, [](const Notification&) {});
                center.post("n", 1);
                center.post(own, 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads post the value 1 a hundred times each, and delivery happens inside post(), so
    // the sum is complete once the threads are joined. Posts under the own names do not reach this
    // observer.
    EXPECT_EQ(received.load(), 400);
}

}  // namespace
}  // namespace pelmox
