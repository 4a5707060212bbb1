#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pelmox {

// The system's power-management messages for the root power domain, as far as the helper
// uses them.
namespace PowerMessage {
inline constexpr std::uint32_t canSystemSleep = 0xE0000270;
inline constexpr std::uint32_t systemWillSleep = 0xE0000280;
inline constexpr std::uint32_t systemHasPoweredOn = 0xE0000300;
}  // namespace PowerMessage

// Registration for system power messages. Messages are delivered on the thread that runs the
// process's main loop; will-sleep and can-sleep wait for allowPowerChange (the system times
// out on its own otherwise). Thread-safe.
class PowerEvents {
public:
    using Callback = std::function<void(std::uint32_t messageType, std::intptr_t messageArgument)>;

    struct Registration {
        std::uint32_t rootPort = 0;        // 0: registration failed
        std::uint32_t notifierObject = 0;  // needed to deregister
    };

    virtual ~PowerEvents() = default;

    // Starts delivery to `callback`; rootPort 0 when the system refused.
    virtual Registration registerForSystemPower(Callback callback) = 0;
    // Acknowledges a can-sleep or will-sleep message with its argument.
    virtual void allowPowerChange(std::uint32_t rootPort, std::intptr_t messageArgument) = 0;
    // Ends delivery for the notifier and closes the connection; each ignores 0.
    virtual void deregister(std::uint32_t notifierObject) = 0;
    virtual void closeConnection(std::uint32_t rootPort) = 0;
};

}  // namespace pelmox
