#pragma once

#include <string_view>

#include "Models/Settings/DevModeSwitch.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

class UserDefaults;

// The developer-mode switch: one boolean user default that unlocks the sandbox panel and every
// menu-bar style. Main thread only; `defaults` must outlive the object.
class DevMode {
public:
    static constexpr std::string_view defaultsKey = DevModeSwitch::defaultsKey;

    // Starts with the stored switch (false when never written).
    explicit DevMode(UserDefaults& defaults);

    // On UserDefaults::standard(); created on first use, never destroyed.
    static DevMode& shared();

    // The stored switch, read afresh on every call; false when missing or not a boolean.
    static bool isEnabledIn(const UserDefaults& defaults) {
        return DevModeSwitch::isEnabledIn(defaults);
    }

    Published<bool> isEnabled;

    // Stores the switch first, then publishes it, so observers see isEnabledIn() agree.
    void setEnabled(bool enabled);

private:
    UserDefaults& defaults_;
};

}  // namespace pelmox
