#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Hardware/ThermalSource.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's thermal information: the process thermal state is the machine file's
// "system.thermalState", and the pressure level posted under
// "com.apple.system.thermalpressurelevel" follows it (0 nominal, 1 fair, 2 serious, 3
// critical), both as the Mac last read or changed them, never from the file itself. While anyone
// observes or is registered, changes of the machine are looked at every second of the Mac's
// clock (SimulatedMac::observeMachineChanges); observers and notification handlers run on the
// clock's timer thread (inside VirtualClock::advance in tests). Other notification names
// register but are never posted.
//
// Fault injection for tests: registrations that fail. Thread-safe; owned through shared_ptr.
class SimulatedThermalSource final : public ThermalSource,
                                     public std::enable_shared_from_this<SimulatedThermalSource> {
    struct Passkey {};

  public:
    static std::shared_ptr<SimulatedThermalSource> create(std::shared_ptr<SimulatedMac> mac);
    SimulatedThermalSource(Passkey, std::shared_ptr<SimulatedMac> mac);

    ThermalState thermalState() const override;
    [[nodiscard]] Subscription observeThermalStateChanges(std::function<void()> onChange) override;
    std::optional<std::int32_t> registerNotification(std::string_view name,
                                                     std::function<void()> onPost) override;
    std::optional<std::uint64_t> notificationState(std::int32_t token) const override;
    void cancelNotification(std::int32_t token) override;

    static std::uint64_t pressureLevel(ThermalState state);

    void setRegistrationsFail(bool fail);

  private:
    struct Registration {
        std::string name;
        Subscription posted;
    };

    // Follows the Mac while anyone listens; the returned subscription ends `listener` and lets
    // go of the Mac when it was the last.
    Subscription withMacFollowed(Subscription listener);
    void followMac();
    void stopFollowingIfUnused();
    bool hasListenersLocked() const;
    void checkForChanges();

    const std::shared_ptr<SimulatedMac> mac_;
    mutable std::mutex mutex_;
    bool registrationsFail_ = false;
    std::int32_t nextToken_ = 1;
    std::map<std::int32_t, Registration> registrations_;
    std::optional<ThermalState> lastState_;
    Subscription macChanges_;
    Signal<> stateChanged_;
    Signal<> pressurePosted_;
};

}  // namespace pelmox
