#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

struct AppContext;
struct ApplicationServices;
class BatteryControlServices;
class MCPServerSwitch;
class NotificationResponder;
class ReadingServices;
class SettingsFileNotices;
class SettingsWriteBehind;
class SimulatedMacServices;
class SleepWakeCoordinator;
class WorkspaceSleepNotifier;

// The program's own services: saving the settings and the notices about their file, the MCP
// server switch, the answers to notifications, sleep, wake and focus, and the application
// services (updates, launch at login, diagnostics, uninstall). Made in launch order by the
// steps below; taken down by the quitting steps in the order terminate() of the program calls
// them. Main thread only.
class ProgramServices {
public:
    ProgramServices(AppContext& context, SimulatedMacServices& mac, ReadingServices& readings,
                    BatteryControlServices& batteryControl);
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // The write-behind of the settings and the notices about their file. After the notifier.
    void keepSettingsSaved();
    void startMCPServer();
    // The notification centre's delegate: every notification as a banner with sound; a
    // low-power alert opens Pelmox's battery settings, a click on the update notification checks
    // for updates.
    void answerNotifications();
    // Sleep and wake stop and resume the monitor, the server and the maintenance; a change of
    // focus, and sleep and wake, call `updatePollingState`.
    void observeSleepWakeAndFocus(std::function<void()> updatePollingState);
    // The application services, and the login item registered unless the person turned it off.
    void registerLoginItem();
    void bootstrapUpdates();

    // Quitting: the settings saved (a failure logged); then, in this order with the other
    // owners' steps between, sleep and wake, the notification delegate, the servers.
    void saveSettingsAtQuit();
    void stopSleepWake();
    void stopAnsweringNotifications();
    void stopServers();

    const std::shared_ptr<SettingsWriteBehind>& settingsWriter() const { return settingsWriter_; }
    // Null until registerLoginItem().
    const ApplicationServices* applicationServices() const { return appServices_.get(); }

private:
    AppContext& context_;
    SimulatedMacServices& mac_;
    ReadingServices& readings_;
    BatteryControlServices& batteryControl_;
    // Writes the settings a moment after the panel changed them, and again after a failed save;
    // flushed on sleep and quit.
    std::shared_ptr<SettingsWriteBehind> settingsWriter_;
    std::unique_ptr<SettingsFileNotices> settingsNotices_;
    std::unique_ptr<MCPServerSwitch> mcpServer_;
    std::shared_ptr<NotificationResponder> notificationResponder_;
    std::shared_ptr<SleepWakeCoordinator> sleepWake_;
    std::unique_ptr<WorkspaceSleepNotifier> sleepNotifier_;
    Subscription focus_;
    std::unique_ptr<ApplicationServices> appServices_;
};

}  // namespace pelmox
