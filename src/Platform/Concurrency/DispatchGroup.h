#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Counts work handed to other queues so that a thread can wait for it with a deadline measured
// on a Clock (a VirtualClock in tests: the deadline passes when the test advances it).
// All members are safe from any thread. Copies share one count.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    // One leave per enter; extra leaves are ignored.
    void leave();

    // Blocks until every entered piece of work has left (true) or `timeout` has passed on
    // `clock` (false). Never call it on a thread that the clock or the awaited work needs.
    bool wait(Clock& clock, Duration timeout) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
