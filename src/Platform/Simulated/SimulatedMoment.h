#pragma once

#include <cstdint>
#include <memory>

namespace pelmox {

// One moment of the simulated Mac, held by a thread that reads it many times (a monitor's tick):
// while a moment is held, the simulated readers on that thread answer from what they read first
// in it and look at no file again, so the reads see one machine and cost one look.
class SimulatedMoment {
public:
    // Holds a moment on the calling thread until the token is let go, on the same thread. A hold
    // inside another keeps the outer moment.
    [[nodiscard]] static std::shared_ptr<void> hold();

    // The moment held on the calling thread, unique in the process; 0 when none is.
    static std::uint64_t current();
};

}  // namespace pelmox
