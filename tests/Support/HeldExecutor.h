#pragma once

#include <deque>
#include <functional>

#include "Platform/Concurrency/BackgroundExecutor.h"

namespace pelmox::test {

// Background work that waits until the test runs it, counting what was asked.
class HeldExecutor final : public BackgroundExecutor {
  public:
    void run(std::function<void()> work) override {
        ++runs;
        held.push_back(std::move(work));
    }
    void runAll() {
        while (!held.empty()) {
            auto work = std::move(held.front());
            held.pop_front();
            work();
        }
    }
    int runs = 0;
    std::deque<std::function<void()>> held;
};

}  // namespace pelmox::test
