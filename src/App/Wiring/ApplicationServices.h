#pragma once

#include <memory>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Services/Lifecycle/DiagnosticLogExporter.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/UninstallService.h"
#include "Services/Lifecycle/UpdateController.h"

namespace pelmox {

class HelperManager;
class Notifier;
class Pasteboard;
class UrlOpener;
class NotificationCenter;
class SettingsManager;
class UserDefaults;
struct Paths;

// The application's own services beside the readings, in the order the application makes them:
// the software update controller (its updater stays dormant unless this build carries a
// signing key and an https feed), the launch-at-login manager over the XDG autostart entry, the
// diagnostic report exporter (the log tool beside the program, this process's log ring, the
// clipboard and mail links through Qt) and the uninstall service. The settings panel and the
// menu commands reach them here. Main thread only.
struct ApplicationServices {
    std::shared_ptr<UpdateController> updates;
    std::shared_ptr<LaunchAtLoginManager> launchAtLogin;
    std::shared_ptr<DiagnosticLogExporter> diagnostics;
    std::shared_ptr<UninstallService> uninstall;

    std::shared_ptr<MainQueue> mainQueue;
};

struct ApplicationServicesInputs {
    std::shared_ptr<MainQueue> mainQueue;
    SettingsManager* settings = nullptr;             // required; outlives the services
    UserDefaults* defaults = nullptr;                // required; outlives the services
    NotificationCenter* notifications = nullptr;     // required; outlives the services
    std::shared_ptr<InProcessLogStore> inProcessLog; // none: the report cannot fall back
    std::shared_ptr<HelperManager> helper;           // none: uninstalling has no helper to disable
    std::shared_ptr<LaunchAtLoginManager> launchAtLogin;  // none: one is made for the running program
    std::shared_ptr<Notifier> notifier;              // none: the simulated notifier
    // The clipboard and the link opener of the diagnostic report; required.
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<UrlOpener> urls;
};

std::unique_ptr<ApplicationServices> makeApplicationServices(const Paths& paths, ApplicationServicesInputs inputs);

}  // namespace pelmox
