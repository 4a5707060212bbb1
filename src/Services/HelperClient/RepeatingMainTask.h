#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"

namespace pelmox {

// A repeating main-thread timer: a task that sleeps `interval` on the clock and runs `tick`,
// until stopped. The sleeping task outlives a stop by one interval and then ends without a
// tick. Main thread only; destroying it stops it.
class RepeatingMainTask {
public:
    RepeatingMainTask(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue);
    ~RepeatingMainTask() { stop(); }
    RepeatingMainTask(const RepeatingMainTask&) = delete;
    RepeatingMainTask& operator=(const RepeatingMainTask&) = delete;

    // Replaces a running one.
    void start(double intervalSeconds, std::function<void()> tick);
    void stop();

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> queue_;
    std::shared_ptr<bool> stopped_;
};

}  // namespace pelmox
