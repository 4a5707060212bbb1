#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Task.h"
#include "Platform/System/HelperServiceController.h"

namespace pelmox {

class HelperManager;

// Turning battery control on and off: enable (availability, preflight, registration, the
// system's answer, the launchd override repair, then the connection), disable, the
// unregister-register reset, the best-effort recovery behind the re-enable buttons, and the one
// automatic reset when a registered helper does not answer its first pings.
//
// A part of the HelperManager, which owns it, publishes what happens and must outlive it. Main
// thread only; the tasks hold the manager while they run. See HelperManager for what each
// operation throws.
class DaemonEnabler {
public:
    explicit DaemonEnabler(HelperManager& manager);
    DaemonEnabler(const DaemonEnabler&) = delete;
    DaemonEnabler& operator=(const DaemonEnabler&) = delete;

    Task<void> enable(bool interactive);
    Task<void> disable();
    Task<void> resetHelper();
    Task<std::optional<std::string>> recoverAdvancedControl();

    // The first pings of a new connection went unanswered: an unusable address is reported, a
    // registered daemon is reset once, else the status says what the registration shows.
    void handleUnansweredFirstPings();
    // A connection answered: a later silence may be reset automatically again.
    void connectionAnswered() { hasAttemptedAutoReset_ = false; }

private:
    Task<void> continueAfterRegistration(std::shared_ptr<HelperServiceController> controller);
    Task<void> handleRegistrationFailure(std::shared_ptr<HelperServiceController> controller,
                                         std::exception_ptr error, bool interactive);
    Task<void> repairLaunchdOverride(std::shared_ptr<HelperServiceController> controller, bool interactive);
    static Task<void> automaticReset(std::shared_ptr<HelperManager> self);

    HelperManager& manager_;
    bool hasAttemptedAutoReset_ = false;
};

}  // namespace pelmox
