#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/System/TerminationSignals.h"

namespace pelmox {
namespace {

// Each run happens in a fresh child of its own (a threadsafe death test's), whose only thread
// blocks the signals, so that a signal sent to the process cannot end it another way.
TEST(TerminationSignalsTest, ASignalWaitsForTheStartAndOneAfterTheStopForTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals signals;
            std::mutex mutex;
            std::condition_variable arrived;
            std::vector<int> received;
            const auto record = [&](int number) {
                std::lock_guard lock(mutex);
                received.push_back(number);
                arrived.notify_all();
            };
            const auto awaitCount = [&](std::size_t count) {
                std::unique_lock lock(mutex);
                return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() >= count; });
            };
            ::kill(::getpid(), SIGTERM);  // before anyone listens
            signals.start(record);
            const bool first = awaitCount(1);
            signals.stop();
            ::kill(::getpid(), SIGINT);  // after the delivery stopped
            {
                const TerminationSignals::Delivery delivery(signals, record);
                awaitCount(2);
            }
            std::lock_guard lock(mutex);
            std::_Exit(first && received == std::vector<int>{SIGTERM, SIGINT} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelmox
