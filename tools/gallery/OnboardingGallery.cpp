#include "OnboardingGallery.h"

#include <QVBoxLayout>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/LoginItemControl.h"
#include "ViewModels/Onboarding/OnboardingState.h"
#include "Views/Drawing/QtText.h"
#include "Views/LoginItems/LoginItemsWindow.h"
#include "Views/Onboarding/BatteryControlStepView.h"
#include "Views/Onboarding/ClosingStepViews.h"
#include "Views/Onboarding/IntroStepViews.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Shared/SetupSteps/StepWindow.h"
#include "Views/Onboarding/WelcomePopupWindow.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox::gallery {
namespace {

// The helper as a fixture sets it; enabling never ends.
class FixedHelper final : public OnboardingHelper {
  public:
    explicit FixedHelper(HelperSetupValues values) : values_(std::move(values)) {}
    HelperSetupValues values() const override { return values_; }
    // The callback is dropped and an empty subscription returned, because values_ never changes
    // and there is nothing to announce.
    Subscription observe(std::function<void()>) override { return {}; }
    // Leaves values_ alone, so the status stays what the fixture gave. The co_return is needed
    // even with nothing to do: it is what makes this a coroutine that yields a Task.
    Task<void> enable(bool) override { co_return; }
    void openLoginItemsSettings() override {}

  private:
    HelperSetupValues values_;
};

// On, or unavailable to a copy that is not installed.
class FixedLoginItem final : public LoginItemControl {
  public:
    explicit FixedLoginItem(bool installed) : installed_(installed) {}
    // One flag answers both questions: an installed copy has the login item on, any other copy has
    // it off and gives a reason.
    bool isEnabled() const override { return installed_; }
    // The request is ignored and the reason handed back as the result: no value for an installed
    // copy, the not-installed message otherwise.
    std::optional<std::string> setEnabled(bool) override { return unavailableReason(); }
    bool userDisabled() const override { return false; }
    void setUserDisabled(bool) override {}
    std::optional<std::string> unavailableReason() const override {
        if (installed_) return std::nullopt;
        return LaunchAtLoginManager::notInstalledMessage;
    }

  private:
    bool installed_;
};

// Keeps the step machine a page's step reads for as long as the page.
class StateKeeper final : public QObject {
  public:
    // Being a QObject child of the page is the whole mechanism: Qt deletes it together with the
    // page, and that releases its share of the state.
    StateKeeper(std::shared_ptr<OnboardingState> state, QObject* parent) : QObject(parent), state_(std::move(state)) {}

  private:
    // Held for ownership alone; nothing reads it.
    std::shared_ptr<OnboardingState> state_;
};

// The step window at a size that shows a whole step, motion reduced.
std::unique_ptr<StepWindow> onboardingPage(SettingsManager& settings, HelperSetupValues helper, OnboardingMode mode,
                                           OnboardingStep step, std::shared_ptr<OnboardingState>& state) {
    auto page = std::make_unique<StepWindow>(QStringLiteral("Welcome to Pelmox"));
    // Set before a step is shown, so the step's view finds reduced motion already in force.
    HostEnvironment::of(*page)->setReduceMotion(true);
    {
        OnboardingState::Environment env;
        // A bare pointer to the caller's settings, so they must outlive the state and with it the
        // page.
        env.settings = &settings;
        env.helper = std::make_shared<FixedHelper>(std::move(helper));
        env.batteryControlAvailable = [] { return true; };
        env.clock = std::make_shared<VirtualClock>();
        // This function never pumps the queue, so work that the state posts to it is left waiting.
        env.mainQueue = std::make_shared<PumpedMainQueue>();
        state = std::make_shared<OnboardingState>(std::move(env));
        // Mode and step are set directly instead of walking through the flow. Both have to be in
        // place before the progress strip is filled below, because the visible steps and the index
        // are read back from the state.
        state->mode.set(mode);
        state->step.set(step);
        // The strip is for the full flow; the battery-control-only mode hides it, although its
        // progress is still set.
        page->setProgressShown(mode == OnboardingMode::full);
        page->progress().setProgress(static_cast<int>(state->visibleSteps().size()), state->progressIndex(),
                                     qtext(shortTitle(step)));
        page->setFixedSize(760, 940);
        // No pointer is kept because the page, as parent, owns the keeper. The caller gets the
        // same state through the reference parameter and builds the step's view from it.
        new StateKeeper(state, page.get());
    }
    return page;
}

GalleryEntry stepEntry(std::string name, std::string description, OnboardingMode mode, OnboardingStep step,
                       HelperSetupValues helper = {}, bool installed = true) {
    return {std::move(name), std::move(description), 1,
            [mode, step, helper, installed](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                // Filled in by onboardingPage() and then passed to the view, so window and view
                // work on one state. The captured helper values are copied on each call, which
                // lets the callback build the page more than once.
                std::shared_ptr<OnboardingState> state;
                auto page = onboardingPage(workspace.settings(), helper, mode, step, state);
                QWidget* view = nullptr;
                // There is no default case, so a compiler can warn when a step is added to the
                // enum. A step without a case would leave view null for showStep(). The installed
                // flag matters for the launch-at-login case alone.
                switch (step) {
                    case OnboardingStep::welcome: view = makeWelcomeStepView(state); break;
                    case OnboardingStep::permissionsOverview: view = makePermissionsOverviewStepView(state); break;
                    case OnboardingStep::batteryControl: view = new BatteryControlStepView(state, {}); break;
                    case OnboardingStep::launchAtLogin:
                        view = new LaunchAtLoginStepView(state, std::make_shared<FixedLoginItem>(installed));
                        break;
                    case OnboardingStep::done: view = new DoneStepView(state); break;
                }
                page->showStep(view);
                return page;
            }};
}

GalleryEntry loginItemsEntry(std::string name, std::string description, HelperServiceStatus status) {
    return {std::move(name), std::move(description), 1,
            [status](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                // The registration is three callbacks: the first gives the captured status each
                // time it is asked, the other two do nothing. Using the window's controls
                // therefore leaves the status as it was.
                auto window = std::make_unique<LoginItemsWindow>(
                    LoginItemsModel::Registration{[status] { return status; }, [](bool) {}, [] {}});
                // This window is given no fixed size, unlike the step pages, so it takes the size
                // its content asks for.
                window->adjustSize();
                return window;
            }};
}

// Asks for the dark appearance explicitly, where the other two helpers leave that field at its
// default.
GalleryEntry popupEntry(std::string name, std::string description, bool withOptIn) {
    return {std::move(name), std::move(description), 2,
            [withOptIn](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                // Stays empty unless the switch is wanted. With it, the switch starts on and its
                // callback ignores changes.
                std::optional<WelcomePopupView::UpdateOptIn> optIn;
                if (withOptIn) optIn = WelcomePopupView::UpdateOptIn{true, [](bool) {}};
                return std::make_unique<WelcomePopupView>(std::move(optIn));
            },
            Appearance::dark};
}

}  // namespace

std::vector<GalleryEntry> onboardingEntries() {
    // The helper reports an error while the daemon's own status still says enabled. That
    // disagreement is what the wedged page is about, so the two fields belong together.
    HelperSetupValues wedged;
    wedged.status = HelperStatus::error("Helper connection lost. Try Reset Helper.");
    wedged.rawDaemonStatus = HelperServiceStatus::enabled;
    // Differs from the wedged case by the detection flag, and its raw daemon status is left at the
    // default.
    HelperSetupValues notInstalled;
    notInstalled.status = HelperStatus::error(HelperManager::moveToApplicationsMessage);
    notInstalled.bundleNotInstalledDetected = true;
    // Here status and daemon agree. The done step of the battery-only flow uses it.
    HelperSetupValues connected;
    connected.status = HelperStatus::enabled();
    connected.rawDaemonStatus = HelperServiceStatus::enabled;
    using Mode = OnboardingMode;
    using Step = OnboardingStep;
    // The braces build an initializer_list, whose elements are copied into the vector, so whatever
    // an entry's callback captures has to be copyable.
    return {
        stepEntry("onboarding-welcome", "The set-up window's full flow at its welcome step", Mode::full, Step::welcome),
        stepEntry("onboarding-permissions", "The permissions overview", Mode::full, Step::permissionsOverview),
        stepEntry("onboarding-battery", "The battery-control step before anything ran", Mode::full,
                  Step::batteryControl),
        stepEntry("onboarding-battery-wedged",
                  "Battery control only: the daemon approved but not answering, an automatic attempt waiting",
                  Mode::batteryControlOnly, Step::batteryControl, wedged),
        stepEntry("onboarding-battery-not-installed", "The battery-control step with the not-installed card",
                  Mode::full, Step::batteryControl, notInstalled),
        stepEntry("onboarding-launch-at-login", "The launch-at-login step with the login item on", Mode::full,
                  Step::launchAtLogin),
        stepEntry("onboarding-launch-at-login-not-installed",
                  "The launch-at-login step of a copy run from where it was built: why it cannot, and Continue",
                  Mode::full, Step::launchAtLogin, {}, false),
        loginItemsEntry("login-items-awaiting", "Login Items with the helper awaiting approval",
                        HelperServiceStatus::requiresApproval),
        loginItemsEntry("login-items-allowed", "Login Items with the helper allowed", HelperServiceStatus::enabled),
        loginItemsEntry("login-items-not-registered", "Login Items before battery control registered the helper",
                        HelperServiceStatus::notRegistered),
        stepEntry("onboarding-done-full", "The done step of the full flow", Mode::full, Step::done),
        stepEntry("onboarding-done-battery-only", "Battery control only, done with the helper connected",
                  Mode::batteryControlOnly, Step::done, connected),
        popupEntry("welcome-popup", "The welcome popup without the update switch", false),
        popupEntry("welcome-popup-opt-in", "The welcome popup with the update switch on", true),
    };
}

}  // namespace pelmox::gallery
