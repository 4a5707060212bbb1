#pragma once

#include <memory>

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Services/LaunchAtLoginManager.h"
#include "Services/UpdateController.h"

namespace pelmox {

class NotificationCenter;
class SettingsManager;
class UserDefaults;
struct Paths;

// The application's own services beside the readings, in the order the application makes them:
// the software update controller (its updater stays dormant unless this build carries a
// signing key and an https feed) and the launch-at-login manager over the XDG autostart entry.
// The settings panel and the menu commands reach them here. Main thread only.
struct ApplicationServices {
    std::shared_ptr<UpdateController> updates;
    std::shared_ptr<LaunchAtLoginManager> launchAtLogin;

    // The end of launch: schedules the launch update check and registers the login item unless
    // the person switched it off (a copy outside the install roots only logs why it did not).
    void startAtLaunch();
};

// `settings`, `defaults` and `notifications` must outlive the services.
std::unique_ptr<ApplicationServices> makeApplicationServices(const Paths& paths,
                                                             const std::shared_ptr<MainQueue>& mainQueue,
                                                             SettingsManager& settings, UserDefaults& defaults,
                                                             NotificationCenter& notifications);

}  // namespace pelmox
