#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Platform/Concurrency/PumpedMainQueue.h"

namespace pelmox::test {

// How long a wait for something already on its way may take before the test fails: long enough
// for a loaded machine under the sanitizers; a passing test never waits it out.
inline constexpr std::chrono::milliseconds eventualLimit = std::chrono::seconds(20);

// Checks `done` until it holds, running `betweenChecks` after each check that fails, for at most
// `limit` of real time. The failure says how long it waited; the caller says for what:
//   ASSERT_TRUE(eventually(...)) << "the daemon listens";
::testing::AssertionResult eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                      const std::function<void()>& betweenChecks);

// For what another process or thread does to files, sockets or the process table: a short pause
// between the checks.
::testing::AssertionResult eventually(const std::function<bool()>& done,
                                      std::chrono::milliseconds limit = eventualLimit);

// Runs `queue` until it is empty (work that posts work included), within a bound that stops a
// queue which keeps refilling itself.
inline void drain(PumpedMainQueue& queue) {
    for (int round = 0; round < 10'000 && queue.pump() > 0; ++round) {
    }
}

// Runs every item of `queue` (the main queue of a test) before each check, waiting up to 20 ms
// between the checks for work that other threads post. Virtual time stands still meanwhile,
// unless `done` moves it. Inline, so that the support library needs no platform library.
inline ::testing::AssertionResult eventually(PumpedMainQueue& queue, const std::function<bool()>& done,
                                             std::chrono::milliseconds limit = eventualLimit) {
    drain(queue);
    return eventually(done, limit, [&queue] {
        if (queue.waitForWork(std::chrono::milliseconds(20))) drain(queue);
    });
}

}  // namespace pelmox::test
