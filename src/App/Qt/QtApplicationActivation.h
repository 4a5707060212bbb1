#pragma once

#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The application's presence on a Linux desktop. The activation policy is the Dock presence
// flag: regular gives the application's windows a taskbar entry, accessory keeps them off the
// taskbar (a menu-bar-only program). Activating raises and focuses the visible top-level
// windows. Main thread only; needs the QApplication.
class QtApplicationActivation final : public ApplicationActivation {
public:
    ActivationPolicy activationPolicy() const override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    Logger log_{"com.pelmox.app", "Activation"};
};

}  // namespace pelmox
