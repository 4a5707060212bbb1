#pragma once

namespace pelmox {

// How the application presents itself: a regular application with a Dock icon and windows in
// front, or a menu-bar-only accessory.
enum class ActivationPolicy { regular, accessory, prohibited };

// The application object's activation policy and activation. Main thread only.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;

    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Brings the application to the front, ignoring other applications.
    virtual void activate() = 0;
};

}  // namespace pelmox
