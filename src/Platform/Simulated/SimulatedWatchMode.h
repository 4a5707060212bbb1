#pragma once

namespace pelmox {

// How a simulated watcher notices what changes its files and what changes with time: by a look
// every second of its clock (tests move that with a virtual clock and see each change at the
// next tick), or woken by the kernel's events in its folder and at the moments it works out
// ahead, asleep in between (the program, whose idle cost is those wake-ups). Where the kernel
// cannot watch, both look every second.
enum class SimulatedWatchMode { everySecond, onEvents };

}  // namespace pelmox
