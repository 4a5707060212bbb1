#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/PowerManagement/PowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's system power messages: the machine file's "system.asleep" going from
// false to true is a will-sleep (each with a fresh, non-zero message argument), from true to
// false a has-powered-on. Never sends can-sleep. While anyone is registered, changes of the
// machine are looked at every second of the Mac's clock (SimulatedMac::observeMachineChanges,
// on its timer thread), so a sleep and wake within one second go unnoticed; the state at
// registration is the starting point, not a message.
//
// Messages are posted to `mainQueue` and delivered there. A message still queued when its
// registration ends is dropped; deregister or close on the main thread and no call follows.
// Acknowledgements are recorded for tests; the simulated system never waits for them.
//
// Thread-safe; owned through shared_ptr (the Mac's change callback and queued messages hold weak
// references).
// Callbacks are called without any lock held.
class SimulatedMachinePowerEvents final
    : public PowerEvents,
      public std::enable_shared_from_this<SimulatedMachinePowerEvents> {
    struct Passkey {};

  public:
    static std::shared_ptr<SimulatedMachinePowerEvents> create(
        std::shared_ptr<SimulatedMac> mac, std::shared_ptr<MainQueue> mainQueue);
    SimulatedMachinePowerEvents(Passkey, std::shared_ptr<SimulatedMac> mac,
                                std::shared_ptr<MainQueue> mainQueue);

    Registration registerForSystemPower(Callback callback) override;
    void allowPowerChange(std::uint32_t rootPort, std::intptr_t messageArgument) override;
    void deregister(std::uint32_t notifierObject) override;
    void closeConnection(std::uint32_t rootPort) override;

    // (rootPort, argument) of every acknowledgement, in order.
    std::vector<std::pair<std::uint32_t, std::intptr_t>> acknowledgements() const;

  private:
    struct Listener {
        std::uint32_t rootPort = 0;
        std::shared_ptr<const Callback> callback;
    };

    bool asleepNow() const;
    void checkForChanges();
    // Lets go of the Mac once nobody is registered.
    void stopFollowingIfUnused();
    void deliver(std::uint32_t notifierObject, std::uint32_t messageType,
                 std::intptr_t messageArgument);

    const std::shared_ptr<SimulatedMac> mac_;
    const std::shared_ptr<MainQueue> mainQueue_;

    mutable std::mutex mutex_;
    std::map<std::uint32_t, Listener> listeners_;  // by notifier object
    std::uint32_t nextPort_ = 0x2100;
    std::intptr_t nextSleepArgument_ = 1;
    std::optional<bool> lastAsleep_;
    Subscription macChanges_;
    std::vector<std::pair<std::uint32_t, std::intptr_t>> acknowledgements_;
};

}  // namespace pelmox
