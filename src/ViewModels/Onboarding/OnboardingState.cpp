/*
 * Decides which set-up step shows next, from the flow of the current mode, the acknowledged steps,
 * the helper's status and whether battery control is available. Buttons reach moveOn(), which
 * acknowledges before advance() looks for the next incomplete step. Once start() has subscribed, a
 * status change from the helper can also schedule a delayed advance(). Completeness is worked out
 * at each question and not stored, so it follows the helper's current status.
 */
#include "ViewModels/Onboarding/OnboardingState.h"

#include <algorithm>

#include "Models/Settings/LiveSettings.h"

namespace pelmox {

std::string_view shortTitle(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::welcome: return "Welcome";
        case OnboardingStep::permissionsOverview: return "Permissions";
        case OnboardingStep::batteryControl: return "Battery Control";
        case OnboardingStep::launchAtLogin: return "Launch";
        case OnboardingStep::done: return "Done";
    }
    return "";
}

std::vector<OnboardingStep> flowSteps(OnboardingMode mode) {
    if (mode == OnboardingMode::batteryControlOnly) return {OnboardingStep::batteryControl, OnboardingStep::done};
    return {OnboardingStep::welcome, OnboardingStep::permissionsOverview, OnboardingStep::batteryControl,
            OnboardingStep::launchAtLogin, OnboardingStep::done};
}

OnboardingState::OnboardingState(Environment environment) : env_(std::move(environment)) {}

void OnboardingState::start() {
    const std::weak_ptr<OnboardingState> weak = weak_from_this();
    // Every publication of the status counts, the current one included; the other values do not.
    lastStatus_ = env_.helper->values().status;
    // The helper calls this for a change in any of its values, so the comparison drops calls where
    // the status stayed equal, such as a flip of isConnecting alone.
    statusObservation_ = env_.helper->observe([weak] {
        const auto self = weak.lock();
        if (!self) return;
        const HelperStatus status = self->env_.helper->values().status;
        if (status == self->lastStatus_) return;
        self->lastStatus_ = status;
        self->maybeAutoAdvance();
    });
    // Covers a helper that was already enabled before the subscription.
    maybeAutoAdvance();
}

bool OnboardingState::batteryControlAvailable() const {
    return env_.batteryControlAvailable && env_.batteryControlAvailable();
}

std::vector<OnboardingStep> OnboardingState::visibleSteps() const {
    std::vector<OnboardingStep> steps;
    for (const OnboardingStep candidate : currentFlowSteps()) {
        if (candidate == OnboardingStep::done) continue;
        if (candidate == OnboardingStep::batteryControl && !batteryControlAvailable()) continue;
        steps.push_back(candidate);
    }
    return steps;
}

int OnboardingState::progressIndex() const {
    const auto steps = visibleSteps();
    const auto found = std::find(steps.begin(), steps.end(), step.get());
    // Reached on done, which visibleSteps() leaves out: with four visible steps the result is 3.
    // An empty list, from batteryControlOnly without battery control, gives 0 instead of -1.
    if (found == steps.end()) return std::max(0, static_cast<int>(steps.size()) - 1);
    return static_cast<int>(found - steps.begin());
}

void OnboardingState::acknowledge(OnboardingStep acknowledged) {
    acknowledgedSteps.modify([acknowledged](std::set<OnboardingStep>& steps) { steps.insert(acknowledged); });
}

void OnboardingState::moveOn(OnboardingStep passed) {
    acknowledge(passed);
    advance();
}

bool OnboardingState::isComplete(OnboardingStep candidate) const {
    const bool acknowledged = acknowledgedSteps.get().contains(candidate);
    switch (candidate) {
        case OnboardingStep::batteryControl:
            if (!batteryControlAvailable()) return true;
            return env_.helper->values().status.isEnabled() || acknowledged;
        case OnboardingStep::done: return false;
        default: return acknowledged;
    }
}

void OnboardingState::advanceToFirstIncompleteStep() {
    for (const OnboardingStep candidate : currentFlowSteps()) {
        if (!isComplete(candidate)) {
            step.set(candidate);
            return;
        }
    }
    step.set(OnboardingStep::done);
}

void OnboardingState::advance() {
    const OnboardingStep current = step.get();
    for (const OnboardingStep candidate : currentFlowSteps()) {
        // Steps compare by enum value, so this passes over everything up to the current one. From
        // welcome, with permissionsOverview acknowledged and the helper enabled, an unacknowledged
        // launchAtLogin is next.
        if (candidate <= current || isComplete(candidate)) continue;
        if (candidate == OnboardingStep::done) break;
        step.set(candidate);
        return;
    }
    if (current == OnboardingStep::done) {
        finish();
    } else {
        step.set(OnboardingStep::done);
    }
}

void OnboardingState::goBack() {
    const auto steps = currentFlowSteps();
    const auto found = std::find(steps.begin(), steps.end(), step.get());
    if (found == steps.end() || found == steps.begin()) return;
    // A reverse iterator made from found points at the element before it. From launchAtLogin the
    // first candidate is batteryControl, then permissionsOverview if battery control is
    // unavailable. Completeness plays no part.
    for (auto earlier = std::make_reverse_iterator(found); earlier != steps.rend(); ++earlier) {
        if (*earlier != OnboardingStep::batteryControl || batteryControlAvailable()) {
            step.set(*earlier);
            return;
        }
    }
}

void OnboardingState::replayFromBeginning() {
    // An enabled helper still makes batteryControl complete after this, so advance() skips that
    // step in the replay.
    acknowledgedSteps.set({});
    step.set(OnboardingStep::welcome);
}

void OnboardingState::finish() {
    if (onFinished) onFinished();
}

void OnboardingState::recordCompletion() {
    env_.settings->settings.modify([](PelmoxSettings& record) { record.hasCompletedOnboarding = true; });
    env_.settings->save();
}

void OnboardingState::maybeAutoAdvance() {
    if (step.get() != OnboardingStep::batteryControl || !lastStatus_.isEnabled()) return;
    const std::weak_ptr<OnboardingState> weak = weak_from_this();
    // The callback keeps its own copy of the queue and locks weak only on the main queue, so the
    // state is not touched from the clock's side. The step is checked again there: a person who
    // moved on to launchAtLogin after 500 ms is not pushed further at 1200 ms.
    env_.clock->callAfter(autoAdvanceDelay, [weak, queue = env_.mainQueue] {
        queue->post([weak] {
            const auto self = weak.lock();
            if (self && self->step.get() == OnboardingStep::batteryControl) self->advance();
        });
    });
}

}  // namespace pelmox
