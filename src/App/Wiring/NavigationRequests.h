#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "App/Wiring/WindowControllers.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/ApplicationActivation.h"

namespace pelmox {

class MainQueue;
class NotificationCenter;
struct Notification;

// Carries out what views in other windows ask for by notification: open the settings or the
// dashboard, close the popover, start the full set-up, the battery-control set-up or the MCP
// set-up wizard. The settings request is handled on the posting thread (the main thread for
// every poster); the five others are carried over to the main queue. The set-up windows are
// made on first request and kept, so a second request reuses the same window.
// Main thread only; everything the windows reference must outlive the object.
class NavigationRequests {
public:
    struct Windows {
        DashboardWindowControl* dashboard = nullptr;  // required
        // The status item's popover; false / nothing while there is no status item.
        std::function<bool()> popoverShown;
        std::function<void()> closePopover;
        std::function<std::unique_ptr<OnboardingWindowControl>()> makeOnboarding;
        std::function<std::unique_ptr<MCPSetupWizardControl>()> makeMCPSetupWizard;
        ApplicationActivation* activation = nullptr;  // required
    };

    NavigationRequests(NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue, Windows windows);

    void openSettings(const Notification& request);
    void openDashboard();
    void dismissPopover();
    void launchSetupWizard();
    void launchBatteryControlSetup();
    void launchMCPSetup();

private:
    OnboardingWindowControl& onboarding();

    NotificationCenter& notifications_;
    std::shared_ptr<MainQueue> mainQueue_;
    Windows windows_;
    std::unique_ptr<OnboardingWindowControl> onboarding_;
    std::unique_ptr<MCPSetupWizardControl> mcpSetupWizard_;
    std::vector<Subscription> observers_;
    // Guards the main-queue hops against a destroyed object.
    std::shared_ptr<NavigationRequests*> self_ = std::make_shared<NavigationRequests*>(this);
};

}  // namespace pelmox
