#include "Platform/Concurrency/RepeatingCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class RepeatingCallTest : public ::testing::Test {
protected:
    // Records each call's time; the call returns whether to go on.
    std::function<bool()> recording(int calls = 1000) {
        return [this, calls] {
            times.push_back(clock->monotonicNow() - origin);
            return static_cast<int>(times.size()) < calls;
        };
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    const MonotonicTime origin = clock->monotonicNow();
    std::vector<Duration> times;
};

TEST_F(RepeatingCallTest, CallsOnAFixedGridUntilTheCallSaysStop) {
    callRepeatedly(clock, 1s, 0s, recording(3));
    clock->advance(10s);
    EXPECT_EQ(times, (std::vector<Duration>{1s, 2s, 3s}));
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(RepeatingCallTest, LateCallsShareAnotherWakeUpAndKeepTheGrid) {
    callRepeatedly(clock, 1s, 1s, recording());
    // Another once-a-second deadline, 300 ms after the grid, that the clock wakes for anyway.
    std::function<void()> other = [&] { clock->callAfter(1s, other); };
    clock->callAt(origin + 1300ms, other);

    clock->advance(3500ms);
    EXPECT_EQ(times, (std::vector<Duration>{1300ms, 2300ms, 3300ms}));
}

TEST_F(RepeatingCallTest, SkipsTheGridPointsALateCallMissed) {
    // A leeway longer than the interval lets the 1 s call wait for a wake-up at 3.5 s; the grid
    // then resumes at 4 s instead of catching up on 2 s and 3 s.
    callRepeatedly(clock, 1s, 2500ms, recording());
    clock->callAt(origin + 3500ms, [] {});
    clock->advance(6s);
    EXPECT_EQ(times, (std::vector<Duration>{3500ms, 4s, 5s, 6s}));
}

TEST_F(RepeatingCallTest, EndsWithTheClock) {
    auto count = std::make_shared<int>(0);
    callRepeatedly(clock, 1s, 0s, [count] { return ++*count > 0; });
    clock->advance(2s);
    EXPECT_EQ(*count, 2);
    clock.reset();
    EXPECT_EQ(count.use_count(), 1) << "the pending call and its closure went with the clock";
}

}  // namespace
}  // namespace pelmox
