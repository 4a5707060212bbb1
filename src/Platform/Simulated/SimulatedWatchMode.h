#pragma once

#include <chrono>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Files/DirectoryWatch.h"
#include "Platform/Files/WakeableRepetition.h"

namespace pelmox {

// How a simulated watcher notices what changes its files and what changes with time: by a look
// every second of its clock (tests move that with a virtual clock and see each change at the
// next tick), or woken by the kernel's events in its folder and at the moments it works out
// ahead, asleep in between (the program, whose idle cost is those wake-ups). Where the kernel
// cannot watch, both look every second.
enum class SimulatedWatchMode { everySecond, onEvents };

// The look of everySecond, and of onEvents where the kernel cannot watch; each may come up to
// the same time late, to share a wake-up the clock makes anyway.
constexpr auto simulatedWatchInterval = std::chrono::seconds(1);

// Runs a watcher's `tick` on the clock's thread until it returns no delay: every second (each up
// to a second late, to share the clock's wake-ups; its delays are not used) with everySecond;
// with onEvents a second from now, then after each delay it returns and whenever `folders`
// tells of a change, for as long as the caller holds what this returns (nothing for everySecond).
std::shared_ptr<WakeableRepetition> startSimulatedWatch(const std::shared_ptr<Clock>& clock, SimulatedWatchMode mode,
                                                        DirectoryWatch& folders, WakeableRepetition::Tick tick);

}  // namespace pelmox
