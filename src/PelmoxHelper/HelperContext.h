#pragma once

#include <functional>
#include <memory>

#include "Helper/HelperState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// What every part of the helper's core shares: its log, its clock, the SMC queue all of them
// run on, and the helper's lifetime. Work a part queues or times through it runs only while
// the helper lives, and holds the helper for as long as it runs, so a part may use its siblings
// there; once the helper is gone, such work does nothing.
//
// Lifetime: owned by the helper, created before its parts and destroyed after them; bind() is
// called once, before any work is queued or timed.
class HelperContext {
public:
    static constexpr const char* smcQueueLabel = "com.pelmox.app.helper.smc";

    explicit HelperContext(std::shared_ptr<Clock> clock);
    HelperContext(const HelperContext&) = delete;
    HelperContext& operator=(const HelperContext&) = delete;

    // The object whose lifetime guards the parts' work: the helper itself.
    void bind(std::weak_ptr<const void> owner) { owner_ = std::move(owner); }
    std::weak_ptr<const void> owner() const { return owner_; }

    // `work`, run only while the owner lives.
    std::function<void()> guarded(std::function<void()> work) const;
    // Queues `work` on the SMC queue, guarded.
    void async(std::function<void()> work);
    // A started timer on the SMC queue, guarded: first at now + `firstTick`, then every
    // `interval` (zero: only once). Destroying it cancels it.
    std::unique_ptr<TimerSource> startTimer(Duration firstTick, Duration interval, std::function<void()> fire);

    HelperDate nowDate() const { return HelperDate::fromWallTime(clock->now()); }

    const Logger log{"com.pelmox.app.helper", "HelperImpl"};
    const std::shared_ptr<Clock> clock;
    SerialQueue queue;

private:
    std::weak_ptr<const void> owner_;
};

}  // namespace pelmox
