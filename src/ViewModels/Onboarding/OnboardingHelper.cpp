/*
 * Adapts HelperManager to the small interface the set-up window works with. Observers get a bare
 * call without data and use values() for a fresh snapshot of the six published values. Enabling
 * and the approval check go to the manager, while opening Login Items goes to a function given at
 * creation.
 */
#include "ViewModels/Onboarding/OnboardingHelper.h"

#include "Services/HelperClient/HelperManager.h"

namespace pelmox {
namespace {

class ManagerHelper final : public OnboardingHelper {
  public:
    ManagerHelper(std::shared_ptr<HelperManager> manager, std::function<void()> openLoginItems)
        : manager_(std::move(manager)), openLoginItems_(std::move(openLoginItems)) {}

    HelperSetupValues values() const override {
        return {manager_->status.get(),
                manager_->rawDaemonStatus.get(),
                manager_->isConnecting.get(),
                manager_->bundleNotInstalledDetected.get(),
                manager_->launchdOverrideDetected.get(),
                manager_->requiresFullBTMReset.get()};
    }

    Subscription observe(std::function<void()> changed) override {
        // One shared callback serves all six subscriptions, since moving it into the first lambda
        // would leave nothing for the others.
        auto shared = std::make_shared<std::function<void()>>(std::move(changed));
        std::vector<Subscription> subscriptions;
        subscriptions.push_back(manager_->status.subscribe([shared](const HelperStatus&) { (*shared)(); }));
        subscriptions.push_back(manager_->rawDaemonStatus.subscribe([shared](HelperServiceStatus) { (*shared)(); }));
        // These four share one value type, so a loop covers them. A field added to
        // HelperSetupValues needs its own subscription here, or its changes go unnoticed.
        for (Published<bool>* flag : {&manager_->isConnecting, &manager_->bundleNotInstalledDetected,
                                      &manager_->launchdOverrideDetected, &manager_->requiresFullBTMReset}) {
            subscriptions.push_back(flag->subscribe([shared](bool) { (*shared)(); }));
        }
        auto held = std::make_shared<std::vector<Subscription>>(std::move(subscriptions));
        // The closure owns the six subscriptions through held, and clearing the vector destroys
        // them together, so the caller keeps a single handle.
        return Subscription([held] { held->clear(); });
    }

    Task<void> enable(bool interactive) override { return manager_->enable(interactive); }
    void openLoginItemsSettings() override {
        if (openLoginItems_) openLoginItems_();
    }
    void checkApprovalNow() override { manager_->checkApprovalNow(); }

  private:
    std::shared_ptr<HelperManager> manager_;
    std::function<void()> openLoginItems_;
};

}  // namespace

std::shared_ptr<OnboardingHelper> makeOnboardingHelper(std::shared_ptr<HelperManager> manager,
                                                       std::function<void()> openLoginItems) {
    return std::make_shared<ManagerHelper>(std::move(manager), std::move(openLoginItems));
}

}  // namespace pelmox
