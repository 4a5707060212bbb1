#pragma once

#include <optional>
#include <string>

namespace pelmox {

// What enabling battery control needs of the application's login item: it is turned on after
// every successful registration, also when the person had switched launch at login off. The
// launch-at-login manager is the one the application uses.
class LoginItemControl {
public:
    virtual ~LoginItemControl() = default;
    virtual bool isEnabled() const = 0;
    // No value on success, else why it failed.
    virtual std::optional<std::string> setEnabled(bool enabled) = 0;
    virtual bool userDisabled() const = 0;
    virtual void setUserDisabled(bool disabled) = 0;
    // Why this copy cannot be a login item at all (not installed, under tests); none when it can.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

}  // namespace pelmox
