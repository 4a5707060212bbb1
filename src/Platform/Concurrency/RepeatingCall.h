#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Calls `tick` on the clock's own thread (inside VirtualClock::advance in tests) every
// `interval`, the first time one interval from now, until it returns false. Ticks lie on a
// fixed grid, so lateness never accumulates; each may come up to `leeway` after its grid point,
// letting the clock serve it in a wake-up it makes anyway. A tick more than an interval late
// skips the grid points it missed. The clock is held weakly: the calls end with it. `tick` must
// be short, like every clock callback. `interval` must be positive.
void callRepeatedly(const std::shared_ptr<Clock>& clock, Duration interval, Duration leeway,
                    std::function<bool()> tick);

}  // namespace pelmox
