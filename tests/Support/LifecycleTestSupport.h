#pragma once

#include <chrono>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"

namespace pelmox::test {

// 2026-03-02 at hh:mm:ss UTC.
WallTime at(int hours, int minutes = 0, int seconds = 0);

// A virtual clock and the main queue it posts to, moved together.
struct VirtualMain {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(at(10));
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();

    // Moves time forward and runs whatever that put on the main queue, and what that work posts.
    void advance(Duration delta);
    void runMainQueue();
};

}  // namespace pelmox::test
