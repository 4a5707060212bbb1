#pragma once

#include <memory>

#include "ViewModels/BatteryControl/BatteryControlStripController.h"

namespace pelmox {

struct AppContext;
class BatteryControlServices;
class DashboardWindowControl;
class MenuBarVisibility;
class NavigationRequests;
class OnboardingWindowControl;
struct PopoverServices;
class ProgramServices;
class Reachability;
class ReadingServices;
struct SettingsPanelServices;
class SimulatedMacServices;
class StatusBarController;
class WelcomePopupController;
class WelcomePopupScheduler;

// The windows: the menu-bar item with its popover and its visibility, the dashboard, what both
// settings panels work with, navigation between windows (onboarding and the MCP set-up wizard
// made on request), keeping a window within a person's reach, and the welcome popup. Made in
// launch order by the steps below; the windows report whether they are shown, which sets how
// often the monitor polls. Main thread only.
class AppWindows {
public:
    AppWindows(AppContext& context, SimulatedMacServices& mac, ReadingServices& readings,
               BatteryControlServices& batteryControl, ProgramServices& services);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // The menu-bar item and the Dock follow the stored settings now, and later
    // followVisibilitySettings() the changes.
    void applyStoredVisibility();
    void followVisibilitySettings();
    void makeStatusBarIfShown();
    void makeDashboardController();
    void followNavigationRequests();
    // A first launch with a display opens the set-up window, whose ending marks onboarding
    // complete; without a display nothing can be shown, so the launch marks it at once.
    void markOnboardingComplete();
    void openDashboardIfAsked();
    void keepWithinReach();
    void maybeShowWelcomePopup();

    // What both settings panels work with, made on first use (by the first window that can show
    // a panel) with the write-behind the panels save through; the other owners' pieces join as
    // they are made.
    const std::shared_ptr<SettingsPanelServices>& settingsPanelServices();
    // Shows the dashboard window: built on first use, otherwise raised and made key. Every
    // path that opens the dashboard goes through here.
    void showDashboard();
    // Tells the monitor how often to poll from what is shown and whether Pelmox is in front.
    void updatePollingState();

    // Quitting, in this order with the other owners' steps between: the welcome popup; then
    // navigation, reachability and the menu-bar item.
    void closeWelcomePopup();
    void tearDown();

private:
    void setStatusItemShown(bool shown);
    std::unique_ptr<StatusBarController> makeStatusBarController();
    std::unique_ptr<OnboardingWindowControl> makeOnboardingWindow();
    // What every battery-control strip is made from: the helper, the lid and the displays.
    BatteryControlStripController::Sources batteryControlStripSources() const;
    // What every charge-limit view reads: the popover's section and the dashboard's card.
    PopoverServices chargeLimitCardServices() const;

    AppContext& context_;
    SimulatedMacServices& mac_;
    ReadingServices& readings_;
    BatteryControlServices& batteryControl_;
    ProgramServices& services_;
    std::shared_ptr<SettingsPanelServices> settingsPanel_;
    std::unique_ptr<MenuBarVisibility> visibility_;
    std::unique_ptr<StatusBarController> statusBarController_;
    std::unique_ptr<DashboardWindowControl> dashboardWindowController_;
    std::unique_ptr<Reachability> reachability_;
    std::unique_ptr<NavigationRequests> navigation_;
    std::shared_ptr<WelcomePopupScheduler> welcomePopup_;
    std::shared_ptr<WelcomePopupController> welcomePopupWindow_;
};

}  // namespace pelmox
