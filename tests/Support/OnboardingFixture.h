#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/LifecycleTestSupport.h"
#include "Support/TempDir.h"
#include "ViewModels/Onboarding/OnboardingState.h"

namespace pelmox::test {

// The helper manager as the set-up window sees it: values the test sets, and enabling runs
// that take `enableDuration` of virtual time and then apply `enableOutcome`.
class FakeOnboardingHelper final : public OnboardingHelper {
  public:
    FakeOnboardingHelper(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue)
        : clock_(std::move(clock)), queue_(std::move(queue)) {}

    HelperSetupValues values() const override { return current; }
    Subscription observe(std::function<void()> changed) override { return changes_.connect(std::move(changed)); }
    Task<void> enable(bool interactive) override;
    void openLoginItemsSettings() override { ++loginItemsOpened; }

    // Changes the values and tells the observers.
    void set(const std::function<void(HelperSetupValues&)>& change);

    HelperSetupValues current;
    Duration enableDuration = std::chrono::seconds(1);
    // Applied when a run ends; a thrown error fails the run.
    std::function<void(HelperSetupValues&)> enableOutcome;
    int enableCalls = 0;
    int loginItemsOpened = 0;

  private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> queue_;
    Signal<> changes_;
};

// A step machine over real settings in a temporary store, the fake helper and a virtual clock.
class OnboardingTest : public ::testing::Test {
  protected:
    std::shared_ptr<OnboardingState> makeState();

    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    VirtualMain main;
    std::shared_ptr<FakeOnboardingHelper> helper = std::make_shared<FakeOnboardingHelper>(main.clock, main.mainQueue);
    bool available = true;
    int finished = 0;
};

}  // namespace pelmox::test
