#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/System/HelperServiceController.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"

namespace pelmox {

// The daemon registration the helper manager uses: the system's service for the helper daemon,
// with the refusal rules in front of every registration (a test host, a copy outside an
// installed location, a copy that is not a release build; "PELMOX_ALLOW_DEV_HELPER"="1" lifts
// the last two). Platform errors pass through unchanged. Logs nothing.
class HelperDaemonController final : public HelperServiceController {
public:
    // What the refusal rules look at.
    struct Checks {
        EnvironmentMap environment;
        std::string processName;
        std::string bundlePath;  // the running program, for the refusal's text
        std::function<bool()> isInstalledLocation;
        std::function<bool()> isDeveloperIDSigned;
    };

    // The running process: its environment, its executable and the user's home.
    static Checks liveChecks();

    HelperDaemonController(std::shared_ptr<HelperServiceController> service, Checks checks);

    HelperServiceStatus status() override { return service_->status(); }
    // Throws RegistrationRefused, or what the service throws.
    void registerService() override;
    void unregisterService() override { service_->unregisterService(); }

private:
    std::shared_ptr<HelperServiceController> service_;
    Checks checks_;
};

}  // namespace pelmox
