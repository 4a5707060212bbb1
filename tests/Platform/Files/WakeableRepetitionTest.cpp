/*
 * Checks on a virtual clock when a repetition calls its function: after the delay each call
 * returns, after a wake, and no more once it has ended or its owner has let go. The scripted
 * function built by answering() notes the time of each call in the fixture. The tests move the
 * clock and compare those times, so no real time passes.
 */
#include "Platform/Files/WakeableRepetition.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class WakeableRepetitionTest : public ::testing::Test {
protected:
    // Records each call's time and answers with the next of `delays` (none left: ends).
    WakeableRepetition::Tick answering(std::deque<std::optional<Duration>> delays) {
        // The deque is the lambda's own copy, and mutable lets each call take one delay off it;
        // times, clock and onCall are reached through this, so the fixture has to outlive the
        // calls.
        return [this, delays]() mutable -> std::optional<Duration> {
            times.push_back(clock->monotonicNow() - origin);
            if (onCall) onCall();
            if (delays.empty()) return std::nullopt;
            const auto next = delays.front();
            delays.pop_front();
            return next;
        };
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    const MonotonicTime origin = clock->monotonicNow();
    std::vector<Duration> times;
    std::function<void()> onCall;
};

TEST_F(WakeableRepetitionTest, CallsAfterEachReturnedDelayAndSleepsUntilWoken) {
    const auto repetition = WakeableRepetition::start(
        clock, 1s, 0s, answering({5s, WakeableRepetition::untilWoken, 2s, std::nullopt}));
    clock->advance(1h);
    EXPECT_EQ(times, (std::vector<Duration>{1s, 6s})) << "asleep after the second call";
    EXPECT_EQ(clock->pendingCount(), 0u) << "nothing keeps the clock waking";

    repetition->wake();
    clock->advance(10s);
    // The clock stopped at 1h, so the call after the wake is at 3600s; it returns 2s, and the call
    // at 3602s returns nullopt.
    const auto woken = 3600s;
    EXPECT_EQ(times, (std::vector<Duration>{1s, 6s, woken, woken + 2s})) << "then ended";
    repetition->wake();
    clock->advance(10s);
    EXPECT_EQ(times.size(), 4u) << "an ended repetition is not woken";
}

TEST_F(WakeableRepetitionTest, AWakeBringsTheNextCallForwardAndOneDuringACallRepeatsIt) {
    std::shared_ptr<WakeableRepetition> repetition;
    repetition = WakeableRepetition::start(clock, 1s, 0s, answering({1min, 1min, 1min, 1min}));
    clock->advance(1s);
    clock->advance(10s);
    repetition->wake();
    clock->advance(0s);
    EXPECT_EQ(times, (std::vector<Duration>{1s, 11s}));

    onCall = [&] {
        onCall = nullptr;
        repetition->wake();  // something changed while the call was looking
    };
    clock->advance(1min);
    EXPECT_EQ(times, (std::vector<Duration>{1s, 11s, 71s, 71s})) << "looked again at once";
    clock->advance(1min);
    // The fourth and last delay, 1min from 71s, gives 131s; that fifth call finds the deque empty
    // and ends the repetition.
    EXPECT_EQ(times.back(), 131s) << "the earlier deadline was dropped, not called twice";
    EXPECT_EQ(times.size(), 5u);
}

TEST_F(WakeableRepetitionTest, EndsWithItsOwner) {
    auto repetition = WakeableRepetition::start(clock, 1s, 0s, answering({1s, 1s, 1s}));
    clock->advance(1s);
    repetition.reset();
    clock->advance(10s);
    EXPECT_EQ(times, (std::vector<Duration>{1s}));
}

}  // namespace
}  // namespace pelmox
