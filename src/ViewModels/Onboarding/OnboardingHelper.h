#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/System/HelperServiceController.h"
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

class HelperManager;

// What the set-up window reads of the helper manager, at one moment.
struct HelperSetupValues {
    HelperStatus status;
    HelperServiceStatus rawDaemonStatus = HelperServiceStatus::notRegistered;
    bool isConnecting = false;
    bool bundleNotInstalledDetected = false;
    bool launchdOverrideDetected = false;
    bool requiresFullBTMReset = false;

    bool operator==(const HelperSetupValues&) const = default;
};

// The set-up window's narrow view of the helper manager: its published values, their changes
// and the two operations the battery-control step starts. Main thread only.
class OnboardingHelper {
  public:
    virtual ~OnboardingHelper() = default;

    virtual HelperSetupValues values() const = 0;
    // `changed` runs after any of the values changed, on the main thread.
    virtual Subscription observe(std::function<void()> changed) = 0;
    // Throws EnableError (or another error) as the manager does.
    virtual Task<void> enable(bool interactive) = 0;
    virtual void openLoginItemsSettings() = 0;
    // While approval is awaited: looks at the registration now and connects once approved
    // (HelperManager::checkApprovalNow). A window that approves the helper itself calls it after.
    virtual void checkApprovalNow() {}
};

// The application's helper manager seen that way; System Settings at Login Items through
// `openLoginItems`.
std::shared_ptr<OnboardingHelper> makeOnboardingHelper(std::shared_ptr<HelperManager> manager,
                                                       std::function<void()> openLoginItems);

}  // namespace pelmox
