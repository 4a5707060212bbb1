#pragma once

#include <optional>

namespace pelmox {

// The built-in display's lid ("AppleClamshellState" of the root power domain). Thread-safe.
class LidState {
public:
    virtual ~LidState() = default;

    // true: closed; no value when the system does not report it.
    virtual std::optional<bool> clamshellClosed() const = 0;
};

}  // namespace pelmox
