#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

// The thermal information the system gives a process: the process thermal state with its
// change notification, and the Darwin notifications (register, read the 64-bit state, cancel)
// through which the thermal pressure level "com.apple.system.thermalpressurelevel" is posted.
// Implementations are thread-safe.
class ThermalSource {
  public:
    static constexpr std::string_view pressureLevelNotification =
        "com.apple.system.thermalpressurelevel";

    virtual ~ThermalSource() = default;

    virtual ThermalState thermalState() const = 0;

    // Calls `onChange` after every change of the process thermal state, on the posting thread
    // (the implementation's), until the subscription ends.
    [[nodiscard]] virtual Subscription observeThermalStateChanges(
        std::function<void()> onChange) = 0;

    // Registers for the Darwin notification `name`: `onPost` runs on the implementation's
    // thread whenever it is posted, until cancelled. Gives the registration's token (never
    // negative), or no value when registering fails.
    virtual std::optional<std::int32_t> registerNotification(std::string_view name,
                                                             std::function<void()> onPost) = 0;
    // The notification's current 64-bit state; no value when the token is unknown.
    virtual std::optional<std::uint64_t> notificationState(std::int32_t token) const = 0;
    // Unknown tokens are ignored. `onPost` is not running and will not run once this returns.
    virtual void cancelNotification(std::int32_t token) = 0;
};

}  // namespace pelmox
