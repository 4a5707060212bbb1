#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/PowerEvents.h"

namespace pelmox {

// Turns the system's power-management messages into two actions: `onWillSleep` runs
// synchronously before the sleep is acknowledged, `onDidWake` after the system has powered on.
// Can-sleep is always allowed at once. Messages arrive on the main thread; start() and stop()
// are called there too. The destructor stops the registration.
class SystemPowerObserver {
public:
    SystemPowerObserver(std::shared_ptr<PowerEvents> events, std::function<void()> onWillSleep,
                        std::function<void()> onDidWake);
    ~SystemPowerObserver();
    SystemPowerObserver(const SystemPowerObserver&) = delete;
    SystemPowerObserver& operator=(const SystemPowerObserver&) = delete;

    // Registers once; a failed registration leaves the process without sleep/wake handling.
    void start();
    void stop();

private:
    void handle(std::uint32_t messageType, std::intptr_t messageArgument);

    Logger log_{"com.pelmox.app.helper", "SystemPower"};
    std::function<void()> onWillSleep_;
    std::function<void()> onDidWake_;
    std::uint32_t rootPort_ = 0;
    std::uint32_t notifierObject_ = 0;
    std::shared_ptr<PowerEvents> events_;
};

}  // namespace pelmox
