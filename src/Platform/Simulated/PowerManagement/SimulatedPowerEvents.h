#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/PowerManagement/PowerEvents.h"

namespace pelmox {

// Power messages raised by tests. raise() delivers on the calling thread (the test stands in
// for the main loop) and returns after the callback. Acknowledgements are recorded.
// Thread-safe; the callback is called without the lock held.
class SimulatedPowerEvents final : public PowerEvents {
public:
    Registration registerForSystemPower(Callback callback) override;
    void allowPowerChange(std::uint32_t rootPort, std::intptr_t messageArgument) override;
    void deregister(std::uint32_t notifierObject) override;
    void closeConnection(std::uint32_t rootPort) override;

    // The next registration is refused.
    void failNextRegistration();
    // Delivers to the registered callback; false when none is registered.
    bool raise(std::uint32_t messageType, std::intptr_t messageArgument = 0);

    // (rootPort, argument) of every acknowledgement, in order.
    std::vector<std::pair<std::uint32_t, std::intptr_t>> acknowledgements() const;
    int registrations() const;

private:
    mutable std::mutex mutex_;
    Callback callback_;
    bool failNext_ = false;
    int registrations_ = 0;
    std::uint32_t nextPort_ = 0x1100;
    std::vector<std::pair<std::uint32_t, std::intptr_t>> acknowledgements_;
};

}  // namespace pelmox
