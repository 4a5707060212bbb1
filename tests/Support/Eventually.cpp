/*
 * Polls a condition against a steady clock, so changes to the system time do not affect the limit,
 * and reports the outcome as a test assertion.
 */
#include "Support/Eventually.h"

#include <thread>

namespace pelmox::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto pause = std::chrono::milliseconds(10);

}  // namespace

::testing::AssertionResult eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                      const std::function<void()>& betweenChecks) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        // Tested after the condition, so a limit of zero still checks it. A long betweenChecks is
        // not cut short and can overrun the limit.
        if (Clock::now() >= deadline) break;
        betweenChecks();
    }
    // One last look: the wait between the checks may have brought it.
    if (done()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still not so after " << limit.count() << " ms";
}

::testing::AssertionResult eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return eventually(done, limit, [] { std::this_thread::sleep_for(pause); });
}

}  // namespace pelmox::test
