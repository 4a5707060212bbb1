#pragma once

#include <mutex>
#include <optional>

#include "Platform/PowerManagement/LidState.h"

namespace pelmox {

// A lid that tests open and close. Starts open. Thread-safe.
class SimulatedLidState final : public LidState {
public:
    std::optional<bool> clamshellClosed() const override;
    // No value: the system reports no lid state.
    void set(std::optional<bool> closed);

private:
    mutable std::mutex mutex_;
    std::optional<bool> closed_ = false;
};

}  // namespace pelmox
