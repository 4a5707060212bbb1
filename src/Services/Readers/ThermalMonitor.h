#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Hardware/ThermalSource.h"

namespace pelmox {

// Keeps the process thermal state ready to read from any thread without asking the system,
// and the thermal pressure level beside it (from the Darwin notification
// "com.apple.system.thermalpressurelevel", delivered on the main queue; seeded from the process
// state when that registration fails).
//
// Thread-safe: the state and level are read and written under one lock held only for the load
// or store. `onThermalStateChange` runs on the thread that posts the process notification,
// outside the lock. Owned through shared_ptr (the notification handlers hold it weakly).
class ThermalMonitor : public std::enable_shared_from_this<ThermalMonitor> {
    struct Passkey {};

  public:
    static constexpr std::int32_t noToken = -1;

    static std::shared_ptr<ThermalMonitor> create(std::shared_ptr<ThermalSource> source,
                                                  std::shared_ptr<MainQueue> mainQueue);
    ThermalMonitor(Passkey, std::shared_ptr<ThermalSource> source,
                   std::shared_ptr<MainQueue> mainQueue);
    ~ThermalMonitor();
    ThermalMonitor(const ThermalMonitor&) = delete;
    ThermalMonitor& operator=(const ThermalMonitor&) = delete;

    ThermalState currentState() const;
    std::int64_t pressureLevel() const;

    // Called with the new state after each change of the process thermal state.
    void setOnThermalStateChange(std::function<void(ThermalState)> callback);

    // "Nominal", "Fair", "Serious", "Critical"; "Unknown" for any other raw value.
    static std::string displayText(ThermalState state);

  private:
    void start();
    void registerDarwinNotification();
    void pressureNotificationPosted(std::int32_t token);
    void thermalStateChanged();
    void seedPressureLevelFromPublicState();

    const std::shared_ptr<ThermalSource> source_;
    const std::shared_ptr<MainQueue> mainQueue_;
    mutable std::mutex stateLock_;
    std::function<void(ThermalState)> onThermalStateChange_;
    ThermalState currentState_ = ThermalState::nominal;
    std::int64_t pressureLevel_ = 0;
    std::int32_t darwinNotifyToken_ = noToken;
    Subscription stateObservation_;
};

}  // namespace pelmox
