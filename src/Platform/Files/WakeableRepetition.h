#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Files/DirectoryWatch.h"

namespace pelmox {

// Calls `tick` on the clock's own thread (inside VirtualClock::advance in tests), each time after
// the delay the call before returned, until one returns no value; a call may come up to `leeway`
// late, so that it shares a wake-up the clock makes anyway. wake() brings the next call forward
// to now (or to right after a call that is running; a call already due keeps its leeway); a call
// that returns `untilWoken` waits for it. A call brought forward leaves its old deadline to wake
// the clock once for nothing. For watchers that sleep until something can have changed instead
// of looking every second.
// Ends when its owner lets it go; holds the clock weakly. Thread-safe.
class WakeableRepetition : public std::enable_shared_from_this<WakeableRepetition> {
    struct Passkey {};

public:
    using Tick = std::function<std::optional<Duration>()>;
    static constexpr Duration untilWoken = Duration::max();

    static std::shared_ptr<WakeableRepetition> start(const std::shared_ptr<Clock>& clock, Duration firstDelay,
                                                     Duration leeway, Tick tick);
    WakeableRepetition(Passkey, const std::shared_ptr<Clock>& clock, Duration leeway, Tick tick);

    void wake();
    // Wakes it whenever `watch` tells of a change, for as long as both live.
    void wakeOnChanges(DirectoryWatch& watch);

private:
    void armLocked(Clock& clock, MonotonicTime deadline, Duration leeway);
    void run(std::uint64_t arming);

    const std::weak_ptr<Clock> clock_;
    const Duration leeway_;
    const Tick tick_;

    std::mutex mutex_;
    std::uint64_t arming_ = 0;  // the call armed last; earlier ones do nothing
    std::optional<MonotonicTime> armedFor_;
    bool running_ = false;
    bool woken_ = false;  // while running
    bool ended_ = false;
    Subscription wakeOnChanges_;
};

}  // namespace pelmox
