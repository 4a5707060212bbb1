#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Helper/HelperState.h"

namespace pelmox {

// A heat pause the low-power rules hold through the helper: its limit is lowered below the charge
// until the battery cools. `restoreLimit` is the person's limit that comes back then; none when
// they had set none.
struct HeatPauseHold {
    std::optional<std::int64_t> restoreLimit;

    bool operator==(const HeatPauseHold&) const = default;
};

// What the rule engines and the battery-control automation need of the helper manager: its
// status, the control gate, the helper's last state, and three commands through its proxy. The
// helper manager implements it; rule-engine tests use a fake. Main thread only, except that replies may
// arrive on any thread.
class BatteryControlHelper {
public:
    // The command's success and, on failure, the error's description when the helper gave one.
    using Reply = std::function<void(bool success, std::optional<std::string> error)>;

    virtual ~BatteryControlHelper() = default;

    // The connection is established and the helper answered.
    virtual bool isEnabled() const = 0;
    // Commands may be sent: the helper is current, its state is known and no repair runs.
    virtual bool controlAvailable() const = 0;
    // A proxy to send commands through exists.
    virtual bool hasProxy() const = 0;
    // The helper's last state, when one was read.
    virtual std::optional<HelperState> currentHelperState() const = 0;
    // Starts one read of the helper's state; returns at once.
    virtual void refreshHelperStateNow() = 0;

    // Sends the command; false (and `reply` never runs) when there is no proxy to send it through.
    virtual bool setChargeLimit(std::uint8_t percent, Reply reply) = 0;
    // No limit until one is set again: charging goes back to the system.
    virtual bool clearChargeLimit(Reply reply) = 0;
    virtual bool releaseLimitUntilFullThenRestore(Reply reply) = 0;

    // The low-power rules' heat pause as it starts and ends (none), for the screens to show.
    virtual void reportHeatPause(std::optional<HeatPauseHold> hold) { (void)hold; }
};

}  // namespace pelmox
