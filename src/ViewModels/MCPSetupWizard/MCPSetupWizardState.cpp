/*
 * Steps the wizard forwards and backwards through a fixed order and derives the buttons and
 * progress texts from the current step and the server switch. Each move emits changed, except that
 * leaving the last step calls onFinished instead. The switch value is a local copy, so reset()
 * must run before reuse if the stored default may have changed.
 */
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"

#include <algorithm>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPServer.h"

namespace pelmox {

std::string_view MCPSetupWizardState::shortTitle(Step step) {
    switch (step) {
    case Step::welcome: return "Welcome";
    case Step::enableServer: return "Enable";
    case Step::connect: return "Connect";
    case Step::done: return "Done";
    }
    return {};
}

std::optional<MCPSetupWizardState::Step> MCPSetupWizardState::step(int rawValue) {
    // Raw values double as indexes into allSteps, so the two orders must stay equal; -1 and 4 both
    // give no step.
    if (rawValue < 0 || rawValue >= static_cast<int>(allSteps.size())) return std::nullopt;
    return allSteps[static_cast<std::size_t>(rawValue)];
}

MCPSetupWizardState::MCPSetupWizardState(UserDefaults& defaults, NotificationCenter& notifications)
    : defaults_(defaults),
      notifications_(notifications),
      serverEnabled_(defaults.boolean(MCPServer::enabledKey).value_or(false)) {}

void MCPSetupWizardState::reset() {
    // A default that was never stored counts as off.
    serverEnabled_ = defaults_.boolean(MCPServer::enabledKey).value_or(false);
    step_ = Step::welcome;
    changed.emit();
}

void MCPSetupWizardState::advance() {
    if (step_ == Step::done) {
        if (onFinished) onFinished();
        return;
    }
    // The done step has returned above, so the raw value is at most 2 and the next one, at most 3,
    // always names a step.
    step_ = *step(static_cast<int>(step_) + 1);
    changed.emit();
}

void MCPSetupWizardState::goBack() {
    if (step_ == Step::welcome) return;
    step_ = *step(static_cast<int>(step_) - 1);
    changed.emit();
}

void MCPSetupWizardState::finish() {
    if (onFinished) onFinished();
}

void MCPSetupWizardState::setServerEnabled(bool on) {
    serverEnabled_ = on;
    // The default is stored before the notification goes out, so an observer that re-reads it
    // finds the new value.
    defaults_.set(MCPServer::enabledKey, on);
    changed.emit();
    notifications_.post(MCPServer::enabledKey);
}

MCPSetupWizardState::Buttons MCPSetupWizardState::buttons() const {
    switch (step_) {
    case Step::welcome: return {"Get started", false, std::nullopt};
    case Step::enableServer:
        // Label and disabled flag follow the same switch. advance() does not look at it, so this
        // flag is what tells the view to hold the person here.
        return {serverEnabled_ ? "Continue" : "Enable to continue", !serverEnabled_, "Back"};
    case Step::connect: return {"Done", false, "Back"};
    case Step::done: return {"Finish", false, "Back"};
    }
    return {};
}

int MCPSetupWizardState::progressIndex() const {
    const auto found = std::find(visibleSteps.begin(), visibleSteps.end(), step_);
    // The done step is not among the visible ones and maps to the last index, 2, which the caption
    // turns into "Step 3 of 3".
    if (found == visibleSteps.end()) return static_cast<int>(visibleSteps.size()) - 1;
    return static_cast<int>(found - visibleSteps.begin());
}

std::string MCPSetupWizardState::progressCaption() const {
    const int count = static_cast<int>(visibleSteps.size());
    return "Step " + std::to_string(std::min(progressIndex() + 1, count)) + " of " + std::to_string(count);
}

}  // namespace pelmox
