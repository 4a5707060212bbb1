#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/ApplicationInfo.h"
#include "Services/MCP/MCPServer.h"

namespace pelmox {

class Alerts;
class BackgroundExecutor;
class BundleInfo;
class Clock;
class DevMode;
class DiagnosticLogExporter;
class EventStore;
class FileChooser;
class HelperManager;
class LoginItemControl;
class MainQueue;
class Notifier;
class Pasteboard;
class PelmoxDatabase;
class SettingsWriteBehind;
class UninstallService;
class UpdateController;
class UrlOpener;
class UserDefaults;

// What the settings panel works with besides the settings record and developer mode. Both hosts
// (the dashboard's sheet and the popover) hand the panel the same object; the application fills
// it while it launches and a panel reads it when it opens. Anything may be empty where the
// application has none (tests); the panel then does what the comment says.
struct SettingsPanelServices {
    std::shared_ptr<UpdateController> updates;         // empty: an unconfigured build
    std::shared_ptr<LoginItemControl> loginItem;       // empty: launch at login cannot change
    std::shared_ptr<UrlOpener> urls;                   // empty: no settings pane opens
    std::shared_ptr<EventStore> calendar;              // empty: calendar access counts as allowed
    std::shared_ptr<BackgroundExecutor> background;    // where the calendar is asked; empty: inline
    std::shared_ptr<SettingsWriteBehind> writer;       // empty: every change is written at once
    std::shared_ptr<Clock> clock;                      // the toast's and the scroll's delays; empty: the system clock
    std::shared_ptr<MainQueue> mainQueue;              // empty: the host's main queue
    std::function<void(ActivationPolicy)> setActivationPolicy;  // empty: the Dock switch only stores
    ApplicationInfo info;                               // the version shown
    DevMode* devMode = nullptr;                         // for the popover's panel; empty: off
    // The running system has its own charge limit; empty: it has not.
    std::function<bool()> systemOffersChargeLimit;
    // This Mac can run the application's battery control; empty: it cannot.
    std::function<bool()> batteryControlAvailable;
    // The helper manager the battery-control block drives; empty: none (the block reads disabled).
    std::shared_ptr<HelperManager> helper;
    // The system's Battery settings, the one way every screen opens them; whether they opened.
    // Empty: they do not open.
    std::function<bool()> openBatterySettings;

    // --- Power Rules, Data, Data & History and Advanced ---
    // The history store while it is open; empty or null: not open yet.
    std::function<std::shared_ptr<PelmoxDatabase>()> database;
    // Both energy trackers restart sampling at this many seconds; empty: nothing samples.
    std::function<void(double seconds)> setEnergySamplingInterval;
    std::shared_ptr<Notifier> notifier;               // the notification permission; empty: not denied
    // Asks for the notification permission while it is undecided (the rules engine); empty: never asks.
    std::function<void()> requestNotificationPermission;
    std::shared_ptr<FileChooser> files;               // open and save panels; empty: every panel cancels
    // Login Items, where the person allows the helper; empty: its address goes to `urls`.
    std::function<void()> openLoginItems;
    std::shared_ptr<BundleInfo> bundles;              // reads a chosen application bundle; empty: none can be read
    // The folders of installed applications' desktop entries, where the application panel looks
    // (DesktopEntries::applicationFolders); empty: the panel starts where it likes.
    std::vector<std::filesystem::path> applicationFolders;
    std::shared_ptr<DiagnosticLogExporter> diagnostics;  // empty: the report is empty
    std::shared_ptr<Pasteboard> pasteboard;           // empty: nothing is copied
    // Shows a saved file in the file manager; empty: not shown.
    std::function<void(const std::filesystem::path&)> revealFile;
    std::shared_ptr<UninstallService> uninstall;      // empty: uninstalling only quits
    Alerts* alerts = nullptr;                         // the confirmations; null: nothing is confirmed
    std::function<void()> quit;                       // ends the application; empty: nothing happens

    // --- MCP Server ---
    // The live server's state; empty: MCPServer::active()'s.
    std::function<std::optional<MCPServer::Snapshot>()> mcpServer;
    std::filesystem::path mcpBridgePath;  // the bridge assistants start; empty: beside this program
    UserDefaults* defaults = nullptr;     // the server's switch and port; null: UserDefaults::standard()
};

// Pelmox's preferences and data are gone (an uninstall ran) and it quits: whatever keeps state
// writes nothing now. False without an uninstall service.
bool hasRemovedEverything(const SettingsPanelServices& services);

}  // namespace pelmox
