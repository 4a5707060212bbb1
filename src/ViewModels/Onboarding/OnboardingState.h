#pragma once

#include <functional>
#include <memory>
#include <set>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "ViewModels/Onboarding/OnboardingHelper.h"
#include "ViewModels/Onboarding/OnboardingStep.h"

namespace pelmox {

class LiveSettings;

// The set-up window's step machine, shared by every step's view. A step counts as complete
// when the person moved on from it with one of its buttons (it is acknowledged); the
// battery-control step also when battery control is unavailable here or the helper is
// connected; the done step never. Moving forward skips complete steps; going back revisits
// passed ones. While the battery-control step shows, the machine itself moves on 1.2 s after
// the helper connects.
//
// Main thread only; create with std::make_shared (the delayed advance holds it weakly).
class OnboardingState : public std::enable_shared_from_this<OnboardingState> {
  public:
    using Mode = OnboardingMode;
    static constexpr auto autoAdvanceDelay = std::chrono::milliseconds(1200);

    struct Environment {
        LiveSettings* settings = nullptr;  // required; outlives the state
        std::shared_ptr<OnboardingHelper> helper;
        std::function<bool()> batteryControlAvailable;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
    };

    explicit OnboardingState(Environment environment);

    // Subscribes to the helper's status; call once after creation.
    void start();

    Published<Mode> mode{Mode::full};
    Published<OnboardingStep> step{OnboardingStep::welcome};
    Published<std::set<OnboardingStep>> acknowledgedSteps;

    // Ends onboarding; set by the window's controller.
    std::function<void()> onFinished;

    LiveSettings& settingsManager() const { return *env_.settings; }
    OnboardingHelper& helper() const { return *env_.helper; }
    const std::shared_ptr<Clock>& clock() const { return env_.clock; }
    const std::shared_ptr<MainQueue>& mainQueue() const { return env_.mainQueue; }
    bool batteryControlAvailable() const;

    std::vector<OnboardingStep> currentFlowSteps() const { return flowSteps(mode.get()); }
    // The steps the progress strip shows: the flow without done, and without battery control
    // where it is unavailable.
    std::vector<OnboardingStep> visibleSteps() const;
    // The current step's position among them; the last position on the done step.
    int progressIndex() const;

    void acknowledge(OnboardingStep step);
    // A step's forward button: acknowledges `step`, then advances.
    void moveOn(OnboardingStep step);
    bool isComplete(OnboardingStep step) const;
    void advanceToFirstIncompleteStep();
    void advance();
    void goBack();
    void replayFromBeginning();
    // Calls onFinished when set.
    void finish();
    // Stores at once that onboarding is done.
    void recordCompletion();

  private:
    void maybeAutoAdvance();

    Environment env_;
    Subscription statusObservation_;
    HelperStatus lastStatus_;
};

}  // namespace pelmox
