#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include "MenuBar/PopoverController.h"
#include "MenuBar/StatusItemHost.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/MenuBar/TrayIconPresenter.h"

namespace pelmox {

class BatteryIconView;
class NotificationCenter;
class PowerViewModel;
class LiveSettings;
class UserDefaults;
struct DisplayState;

// Owns the application's status item: draws the square tray icon into it in the menu-bar mode
// of the settings (redrawn only when its picture changes, and at once when the mode changes),
// pushes every display state of the view model into the icon
// view and the item's accessibility texts (announcing a new value once), toggles the popover on
// a left click and opens a small menu on a right click ("Open Dashboard", "Settings…", "Quit
// Pelmox"). Main thread only; the view model, settings, defaults and notification centre must
// outlive it.
class StatusBarController {
  public:
    struct Environment {
        LiveSettings& settings;
        const UserDefaults& defaults;
        NotificationCenter& notifications;
        // Builds the popover's content; empty: the popover's own.
        PopoverController::ContentFactory makePopoverContent;
    };

    // `host` is the item in the menu bar (QtStatusItemHost in the application).
    StatusBarController(PowerViewModel& viewModel, PopoverServices services,
                        std::unique_ptr<StatusItemHost> host, Environment environment);
    ~StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    PopoverController& popoverController() { return *popoverController_; }
    BatteryIconView& iconView() { return *iconView_; }
    // The context menu while it is open.
    QMenu* pendingContextMenu() const { return pendingContextMenu_; }

    // Ends the display-state subscription, closes the popover when shown and removes the item
    // from the menu bar. Nothing reaches the item afterwards.
    void tearDown();

    // A person can see the item: it is in the menu bar and the desktop has a tray for it.
    bool isReachable() const { return !tornDown_ && host_->isAvailable(); }
    // What the tray shows now.
    const std::optional<TrayIconContent>& trayIcon() const { return trayIcon_; }

    // Told when the item becomes reachable or stops being so (a tray appears or goes).
    std::function<void(bool)> onReachabilityChanged;

    // Told whether the popover is shown after each toggle.
    std::function<void(bool)> onPopoverToggled;
    // Run by "Open Dashboard".
    std::function<void()> onOpenDashboard;

  private:
    void setupStatusItem();
    void updateIcon(const DisplayState& state);
    void showTrayIcon(const DisplayState& state);
    void handleClick(StatusItemHost::Click click);
    void togglePopover();
    void showContextMenu();
    void menuDidClose();
    void handleOpenDashboard();
    void openSettings();

    QObject context_;  // GUI-thread anchor of the subscription and the menu's connections
    std::unique_ptr<StatusItemHost> host_;
    std::unique_ptr<BatteryIconView> iconView_;
    std::unique_ptr<PopoverController> popoverController_;
    LiveSettings& settings_;
    const UserDefaults& defaults_;
    NotificationCenter& notifications_;
    QPointer<QMenu> pendingContextMenu_;
    std::optional<QString> lastAnnouncedValue_;
    std::optional<TrayIconContent> trayIcon_;
    bool tornDown_ = false;
    // Last: end first.
    Subscription displayStateObserver_;
    Subscription settingsObserver_;
};

}  // namespace pelmox
