#pragma once

#include <functional>
#include <string>

#include "Platform/Logging/Logger.h"

namespace pelmox {

// The windows the application delegate opens on request. Each is reached through one of these
// controllers. Main thread only.

// The dashboard window: built on first show, kept after closing.
class DashboardWindowControl {
public:
    virtual ~DashboardWindowControl() = default;

    // Builds the window on first use, makes it key, brings it to the front and activates the
    // application; then calls onVisibilityChanged(true).
    virtual void showWindow() = 0;
    // The window exists and is visible.
    virtual bool isWindowVisible() const = 0;
    // ... and some part of it can be seen (not fully covered by other windows).
    virtual bool isWindowOnScreen() const = 0;

    // Called with true after showing and with false when the window closes.
    std::function<void(bool)> onVisibilityChanged;
    // Called when isWindowOnScreen() changes without a show or close (covered, uncovered,
    // minimised, restored).
    std::function<void()> onOcclusionChanged;
};

// The set-up window of the onboarding.
class OnboardingWindowControl {
public:
    virtual ~OnboardingWindowControl() = default;

    // The full set-up flow from its welcome step, in front.
    virtual void replay() = 0;
    // Only the battery-control steps, from the first incomplete one, in front.
    virtual void showBatteryControlSetup() = 0;
};

// The MCP set-up wizard's window.
class MCPSetupWizardControl {
public:
    virtual ~MCPSetupWizardControl() = default;

    // Back to the welcome step, the server switch re-read from the user defaults.
    virtual void reset() = 0;
    // Makes the window key and brings it to the front.
    virtual void bringToFront() = 0;
};

// The stand-in without a display: each request is logged, nothing is shown.
class UnavailableOnboardingWindow final : public OnboardingWindowControl {
public:
    void replay() override { log_.notice("The set-up window is not available without a display"); }
    void showBatteryControlSetup() override { log_.notice("The battery-control set-up window is not available without a display"); }

private:
    Logger log_{"com.pelmox.app", "Navigation"};
};

}  // namespace pelmox
