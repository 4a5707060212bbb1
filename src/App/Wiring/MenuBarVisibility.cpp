/*
 * Turns the two visibility settings into a status item and an activation policy.
 * applyStoredSettings() repairs and applies the stored record without touching the status item.
 * followSettings() takes the current pair as its baseline, and from then on a settings change
 * reaches apply() when it alters that pair.
 */
#include "App/Wiring/MenuBarVisibility.h"

#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

ActivationPolicy policyFor(bool dock) { return dock ? ActivationPolicy::regular : ActivationPolicy::accessory; }

}  // namespace

MenuBarVisibility::MenuBarVisibility(SettingsManager& settings, ApplicationActivation& activation,
                                     StatusItemSwitch statusItem)
    : settings_(settings), activation_(activation), statusItem_(std::move(statusItem)) {}

void MenuBarVisibility::applyStoredSettings() {
    if (!settings_.settings.snapshot()->showInDock && !settings_.settings.snapshot()->showInMenuBar) {
        settings_.settings.modify([](PelmoxSettings& record) { record.showInMenuBar = true; });
        settings_.save();
    }
    activation_.setActivationPolicy(policyFor(settings_.settings.snapshot()->showInDock));
}

void MenuBarVisibility::followSettings() {
    const PelmoxSettings& current = settings_.settings.get();
    last_ = {current.showInMenuBar, current.showInDock};
    subscription_ = settings_.settings.subscribe([this](const PelmoxSettings& record) {
        const std::pair pair{record.showInMenuBar, record.showInDock};
        if (pair == last_) return;
        // Before apply(): a record written back from inside it arrives here again at once.
        last_ = pair;
        apply(pair.first, pair.second);
    });
}

void MenuBarVisibility::apply(bool menuBar, bool dock) {
    if (!menuBar && !dock) {
        // With the subscription running, this write re-enters the listener: (false, false) becomes
        // (true, false), which differs from last_, so the nested apply() shows the item and sets
        // the accessory policy. The outer call only has to save and return.
        settings_.settings.modify([](PelmoxSettings& record) { record.showInMenuBar = true; });
        settings_.save();
        return;
    }
    statusItem_(menuBar);
    activation_.setActivationPolicy(policyFor(dock));
}

}  // namespace pelmox
