/*
 * Builds the services that the subsystem owners share and wraps work for the main queue. The
 * constructor sets up everything but the notifier, which makeNotifier() picks later. A private
 * token, live_, decides whether work posted through onMain() still runs.
 */
#include "App/AppContext.h"

#include "App/Lifecycle/ApplicationActivity.h"
#include "App/PelmoxApp.h"
#include "App/Qt/DBusNotifier.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtPasteboard.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

AppContext::AppContext(PelmoxApp& app, NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue,
                       Paths paths, std::shared_ptr<InProcessLogStore> inProcessLog)
    : app(app),
      notifications(notifications),
      mainQueue(std::move(mainQueue)),
      backgroundPool(std::make_shared<ThreadPoolExecutor>("com.pelmox.global", 2)),
      paths(std::move(paths)),
      inProcessLog(std::move(inProcessLog)),
      settings(SettingsManager::shared()),
      alerts(std::make_unique<QtAlerts>(app.hasDisplay())),
      urls(std::make_unique<QtUrlOpener>()),
      activation(std::make_unique<QtApplicationActivation>()),
      activity(std::make_unique<ApplicationActivity>(notifications)) {}

// Defined here because the header only forward-declares the types that its unique_ptr members must
// delete.
AppContext::~AppContext() = default;

void AppContext::makeNotifier() {
    if (app.hasDisplay()) {
        if (auto desktop = DBusNotifier::forSessionBus()) {
            notifier = std::move(desktop);
            return;
        }
        log.info("no desktop notification service: notifications are log lines");
    }
    notifier = std::make_shared<SimulatedNotifier>();
}

std::function<void()> AppContext::onMain(std::function<void()> work) const {
    // The closure holds the queue and a weak token, not the context, so it can still be called
    // after the context is gone.
    return [mainQueue = mainQueue, weak = std::weak_ptr(live_), work = std::move(work)] {
        mainQueue->post([weak, work] {
            // The token is tested when the work's turn comes, not when it is posted.
            if (weak.lock()) work();
        });
    };
}

}  // namespace pelmox
