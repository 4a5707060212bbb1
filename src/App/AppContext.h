#pragma once

#include <functional>
#include <memory>

#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class ApplicationActivity;
class BackgroundExecutor;
class InProcessLogStore;
class MainQueue;
class NotificationCenter;
class Notifier;
class PelmoxApp;
class QtAlerts;
class QtApplicationActivation;
class QtUrlOpener;
class SettingsManager;

// What every owner of a subsystem works with: the application object, its one notification
// centre, the main queue and the global queues, the paths, the settings, alerts, links,
// activation, being in front and the notifier. Made before the owners and gone after them.
// Main thread only; `app` and `notifications` must outlive it.
struct AppContext {
    AppContext(PelmoxApp& app, NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue, Paths paths,
               std::shared_ptr<InProcessLogStore> inProcessLog);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // On a desktop, the notification service of its session bus; headless, or without one, the
    // simulated notifier, whose notifications are log lines. Made once the one running copy is
    // known, so that a second copy asks the desktop for nothing.
    void makeNotifier();

    // Runs `work` on the main queue, unless the program stopped its posted work by then.
    std::function<void()> onMain(std::function<void()> work) const;
    // From now on work posted through onMain, or waiting, does nothing: quitting has begun.
    void stopPostedWork() { live_.reset(); }

    PelmoxApp& app;
    NotificationCenter& notifications;
    std::shared_ptr<MainQueue> mainQueue;
    // The global queues: background work of the views that hands its results back.
    std::shared_ptr<BackgroundExecutor> backgroundPool;
    Paths paths;
    std::shared_ptr<InProcessLogStore> inProcessLog;
    SettingsManager& settings;
    Logger log{"com.pelmox.app", "App"};
    std::unique_ptr<QtAlerts> alerts;
    std::unique_ptr<QtUrlOpener> urls;
    std::unique_ptr<QtApplicationActivation> activation;
    // In front or not, as the helper manager and the conflict detector are told.
    std::unique_ptr<ApplicationActivity> activity;
    // The desktop's notification service, or the simulated notifier without one; shared by
    // every service that notifies. Null until makeNotifier().
    std::shared_ptr<Notifier> notifier;

private:
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace pelmox
