#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"

namespace pelmox {

// A one-shot timer of a view: waits on the injected clock and then runs its action on the main
// queue, unless it was cancelled, restarted or destroyed first. Starting it again replaces the
// waiting action. Main thread only.
class MainQueueTimer {
public:
    MainQueueTimer(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue);
    ~MainQueueTimer() { cancel(); }
    MainQueueTimer(const MainQueueTimer&) = delete;
    MainQueueTimer& operator=(const MainQueueTimer&) = delete;

    void start(Duration delay, std::function<void()> action);
    void cancel();
    // An action is waiting.
    bool isSet() const { return static_cast<bool>(state_->action); }

private:
    struct State {
        std::uint64_t generation = 0;
        std::function<void()> action;
    };

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pelmox
