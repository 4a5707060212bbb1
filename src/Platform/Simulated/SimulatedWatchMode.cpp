/*
 * Starts a watcher's tick either as a plain repetition or as one that folder changes can wake.
 */
#include "Platform/Simulated/SimulatedWatchMode.h"

#include <utility>

#include "Platform/Concurrency/RepeatingCall.h"

namespace pelmox {

std::shared_ptr<WakeableRepetition> startSimulatedWatch(const std::shared_ptr<Clock>& clock, SimulatedWatchMode mode,
                                                        DirectoryWatch& folders, WakeableRepetition::Tick tick) {
    if (mode == SimulatedWatchMode::everySecond) {
        callRepeatedly(clock, simulatedWatchInterval, simulatedWatchInterval,
                       [tick = std::move(tick)] { return tick().has_value(); });
        return nullptr;
    }
    auto repetition =
        WakeableRepetition::start(clock, simulatedWatchInterval, simulatedWatchInterval, std::move(tick));
    repetition->wakeOnChanges(folders);
    return repetition;
}

}  // namespace pelmox
