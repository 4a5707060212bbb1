#pragma once

#include <functional>
#include <memory>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperStateStore.h"

namespace pelmox {

// Charging an earlier run may have left held: it ended without shutdown while a limit was
// enforced. Found at boot; settled as soon as something takes charging in hand (a limit, a
// resume), else released when its deadline comes. SMC queue only.
class LeftOverChargeBlock {
public:
    LeftOverChargeBlock(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys);

    // Boot: whether the run before may have held charging. A stored limit says so; so does an
    // engaged inhibit key, stored limit or not. Without a readable state file, a native limit
    // below 100 is taken for ours too.
    void note();
    bool isHeld() const { return held_; }
    // Calls `release` at `deadline` unless settled before.
    void releaseAt(MonotonicTime deadline, std::function<void()> release);
    // Something took charging in hand: the block is over.
    void settle();

private:
    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    bool held_ = false;
    std::unique_ptr<TimerSource> releaseTimer_;
};

}  // namespace pelmox
