#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmox {

// The enforcement loop's decision rules: pure, stateless, callable from any thread.
struct ChargeGatePolicy {
    ChargeGatePolicy() = delete;

    enum class Action {
        returnToSystem,  // the limit is 100 %: charging goes back to the system for good
        pause,           // at or above the limit: inhibit charging
        resume,          // below the band: allow charging
        hold,            // touch nothing this tick
    };

    // `target` and `capacity` in percent; `sailingBand` in percentage points, used clamped to
    // 1...20 and to at most target - 1. Holds for a target outside 20...100, without external
    // power (false or unknown) and with an unknown capacity. With limit 80 and band 5: 80 and
    // above pause, 74 and below resume, 75...79 hold.
    static Action action(std::int64_t target, std::optional<std::int64_t> capacity, std::int64_t sailingBand,
                         std::optional<bool> externalConnected);

    static std::string_view name(Action action);
};

}  // namespace pelmox
