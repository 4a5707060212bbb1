#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/PowerEvents.h"

namespace pelmox {

class NotificationCenter;

// The workspace's sleep and wake notifications of the application, made from the system's
// power messages: will-sleep posts WorkspaceNotification::willSleep and acknowledges the sleep
// once the observers have returned; has-powered-on posts WorkspaceNotification::didWake.
// Can-sleep is allowed at once. Messages arrive on the main thread, so the observers run there;
// start() and stop() are called there too. The destructor stops the registration.
class WorkspaceSleepNotifier {
public:
    WorkspaceSleepNotifier(std::shared_ptr<PowerEvents> events, NotificationCenter& notifications);
    ~WorkspaceSleepNotifier();
    WorkspaceSleepNotifier(const WorkspaceSleepNotifier&) = delete;
    WorkspaceSleepNotifier& operator=(const WorkspaceSleepNotifier&) = delete;

    // False when the system refused the registration: the application then never sees sleep.
    bool start();
    void stop();

private:
    void handle(std::uint32_t messageType, std::intptr_t messageArgument);

    Logger log_{"com.pelmox.app", "Workspace"};
    std::shared_ptr<PowerEvents> events_;
    NotificationCenter& notifications_;
    PowerEvents::Registration registration_;
};

}  // namespace pelmox
