#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Onboarding/OnboardingState.h"

namespace pelmox {

// The battery-control step's state while it shows: one enabling run at a time, the last
// run's error, and up to two automatic connection attempts (7.0 s and 13.5 s after the daemon
// is seen registered and approved but not answering). Everything else is read from the helper.
// Main thread only; create with std::make_shared when the step is entered (the runs hold it
// weakly, so a step that went away is never kept alive).
class BatteryControlStepModel : public std::enable_shared_from_this<BatteryControlStepModel> {
  public:
    enum class RowState { notStarted, inProgress, complete, incomplete };
    struct Row {
        RowState state = RowState::notStarted;
        std::string hint;
        bool operator==(const Row&) const = default;
    };
    enum class RecoveryCard { none, notInstalledLocation, launchdOverride, fullBTMReset };
    enum class PrimaryAction { none, enable, openLoginItems, proceed };

    static constexpr int maxAutoConnectAttempts = 2;
    static constexpr const char* launchdEnableCommand = "sudo launchctl enable system/com.pelmox.app.helper";

    explicit BatteryControlStepModel(std::shared_ptr<OnboardingState> state);

    // The step came on screen: starts following the helper; an automatic attempt when wedged.
    void appeared();

    HelperSetupValues helper() const { return helper_; }
    bool enableInProgress() const { return enableInProgress_; }
    bool autoConnectInFlight() const { return autoConnectInFlight_; }
    int autoConnectAttempts() const { return autoConnectAttempts_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

    bool busy() const;
    std::string primaryLabel() const;
    PrimaryAction primaryAction() const;
    void pressPrimary();
    // "Skip for now": battery control off and saved, the step passed.
    void skip();

    Row installedRow() const;
    Row approvedRow() const;
    Row runningRow() const;
    RecoveryCard recoveryCard() const;
    bool symbolShowsEnabled() const { return helper_.status.isEnabled(); }

    bool runningStepWedged() const;

    // After every change of what the step shows.
    Signal<> changed;

  private:
    void enable();
    void scheduleAutoConnect();
    void scheduleWhenWedgedRose();
    void helperChanged();
    void setBatteryControlEnabled(bool enabled);
    void enableEnded(std::exception_ptr error);

    std::shared_ptr<OnboardingState> state_;
    HelperSetupValues helper_;
    Subscription helperObservation_;
    bool enableInProgress_ = false;
    std::optional<std::string> lastError_;
    int autoConnectAttempts_ = 0;
    bool autoConnectInFlight_ = false;
    bool wasWedged_ = false;
};

struct EnableErrorTexts;

// The set-up window's sentences for a failed enabling run.
const EnableErrorTexts& onboardingEnableErrorTexts();

}  // namespace pelmox
