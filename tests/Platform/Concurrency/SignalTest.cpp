/*
 * Signal and Published are exercised through their public calls. Connecting or subscribing hands
 * back a Subscription token, and the slot is called only while that token is held, so the tests
 * keep tokens in local variables and end them by reset, by assignment or by leaving scope. Slots
 * write to locals captured by reference, and the expectations compare these with the exact order
 * and number of calls. Delivery runs on the calling thread, so results can be read as soon as
 * emit, set or modify returns.
 */
#include "Platform/Concurrency/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Published.h"

namespace pelmox {
namespace {

TEST(SignalTest, CallsSlotsInConnectionOrderUntilTheirTokenDies) {
    Signal<int> signal;
    std::vector<std::string> calls;
    auto first = signal.connect([&](int v) { calls.push_back("first " + std::to_string(v)); });
    // The optional lets the test destroy this token in mid-scope while the tokens around it stay
    // alive.
    std::optional<Subscription> second =
        signal.connect([&](int v) { calls.push_back("second " + std::to_string(v)); });
    auto third = signal.connect([&](int v) { calls.push_back("third " + std::to_string(v)); });

    signal.emit(1);
    second.reset();
    signal.emit(2);

    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "third 1", "first 2",
                                               "third 2"}));
    EXPECT_EQ(signal.connectionCount(), 2u);
}

TEST(SignalTest, MoveAssigningASubscriptionEndsTheOneItReplaces) {
    Signal<> signal;
    int a = 0;
    int b = 0;
    Subscription token = signal.connect([&] { ++a; });
    // The new slot is connected before the assignment drops the old token, but no emit falls in
    // between, so a stays 0.
    token = signal.connect([&] { ++b; });
    signal.emit();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    Subscription moved = std::move(token);
    // Reading the moved-from token is deliberate: it must report inactive, while the slot now
    // hangs on moved and the next emit takes b from 1 to 2.
    EXPECT_FALSE(token.isActive());
    signal.emit();
    EXPECT_EQ(b, 2);
}

TEST(SignalTest, SubscriptionMayOutliveTheSignal) {
    Subscription token;
    {
        Signal<int> signal;
        token = signal.connect([](int) {});
    }
    // The signal died at the brace above, so reset has to work with nothing left to disconnect
    // from.
    token.reset();
    EXPECT_FALSE(token.isActive());
}

TEST(SignalTest, SlotDisconnectedDuringAnEmitIsNotCalledLater) {
    Signal<> signal;
    std::vector<std::string> calls;
    Subscription second;
    Subscription added;
    auto first = signal.connect([&] {
        calls.push_back("first");
        second.reset();
        // Without the guard, the second emit would replace the live subscription with a new one.
        // The old slot would be cut off before its turn and the new one would join too late, so
        // "added" would not be recorded at all.
        if (!added.isActive()) added = signal.connect([&] { calls.push_back("added"); });
    });
    second = signal.connect([&] { calls.push_back("second"); });

    signal.emit();
    signal.emit();

    // A slot connected during an emit joins from the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(SignalTest, ConnectEmitAndDisconnectFromManyThreads) {
    Signal<int> signal;
    std::atomic<long> total{0};
    // The slot runs on four threads at once, hence the atomic total.
    auto base = signal.connect([&](int v) { total += v; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // This token dies at the end of each pass, so connects and disconnects interleave
                // with emits on the other threads.
                auto extra = signal.connect([](int) {});
                signal.emit(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 4 threads times 200 emits of 1 give 800, as base stays connected throughout.
    EXPECT_EQ(total.load(), 800);
    EXPECT_EQ(signal.connectionCount(), 1u);
}

TEST(PublishedTest, SubscribeSeesLaterValuesOnly) {
    Published<int> value(3);
    std::vector<int> seen;
    auto token = value.subscribe([&](int v) { seen.push_back(v); });
    value.set(4);
    value.set(4);  // published again even though equal
    EXPECT_EQ(seen, (std::vector<int>{4, 4}));
    EXPECT_EQ(value.get(), 4);
}

TEST(PublishedTest, SubscribeAndReceiveStartsWithTheCurrentValue) {
    Published<std::string> value("idle");
    std::vector<std::string> seen;
    auto token = value.subscribeAndReceive([&](const std::string& v) { seen.push_back(v); });
    value.set("charging");
    token.reset();
    value.set("full");
    EXPECT_EQ(seen, (std::vector<std::string>{"idle", "charging"}));
}

TEST(PublishedTest, ModifyPublishesOnceWithTheChangedValue) {
    Published<std::vector<int>> value;
    std::vector<std::vector<int>> seen;
    auto token = value.subscribe([&](const std::vector<int>& v) { seen.push_back(v); });
    // Both changes belong to one publish: the subscriber gets {1, 2} once and never sees {1}.
    value.modify([](std::vector<int>& v) {
        v.push_back(1);
        v.push_back(2);
    });
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2}}));
}

TEST(PublishedTest, SetIfChangedPublishesOnlyADifferentValue) {
    Published<int> value(3);
    std::vector<int> seen;
    auto token = value.subscribe([&](int v) { seen.push_back(v); });
    EXPECT_FALSE(value.setIfChanged(3));
    EXPECT_TRUE(value.setIfChanged(5));
    EXPECT_FALSE(value.setIfChanged(5));
    EXPECT_EQ(seen, (std::vector<int>{5}));
    EXPECT_EQ(value.get(), 5);
}

// A reader's snapshot stays what it took while the value moves on, including when a subscriber
// changes the value again from within the publish; a value nobody holds is changed in place.
TEST(PublishedTest, SnapshotsKeepTheirValueThroughLaterChanges) {
    Published<std::vector<int>> value(std::vector<int>{1});
    // Holding this snapshot is what forces the later modify and set to leave its instance alone.
    const auto taken = value.snapshot();
    value.modify([](std::vector<int>& v) { v.push_back(2); });
    value.set({7});
    EXPECT_EQ(*taken, (std::vector<int>{1}));
    EXPECT_EQ(value.get(), (std::vector<int>{7}));

    std::vector<std::vector<int>> seen;
    auto token = value.subscribe([&](const std::vector<int>& v) {
        seen.push_back(v);
        // The size check ends the recursion: {9} has one element and triggers the nested modify,
        // while the resulting {9, 8} has two and does not.
        if (v.size() == 1) value.modify([](std::vector<int>& again) { again.push_back(8); });
    });
    value.set({9});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{9}, {9, 8}}));

    // The temporary snapshot is released at the end of this statement, so no reader holds the
    // instance. The pointer serves only as an address to compare.
    const auto* alone = value.snapshot().get();
    value.modify([](std::vector<int>& v) { v.clear(); });
    EXPECT_EQ(value.snapshot().get(), alone) << "an instance no reader holds is changed in place";
}

}  // namespace
}  // namespace pelmox
