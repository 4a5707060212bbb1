/*
 * Fills in the default section lists and chooses the menu bar mode in force.
 */
#include "Models/Settings/PelmoxSettings.h"

#include "Models/Settings/DevModeSwitch.h"
#include "Platform/Files/UserDefaults.h"

namespace pelmox {

std::vector<std::string> allPopoverSectionIdentifiers() {
    std::vector<std::string> identifiers;
    for (PopoverSection section : allCases<PopoverSection>()) {
        identifiers.emplace_back(rawValue(section));
    }
    return identifiers;
}

PelmoxSettings::PelmoxSettings() {
    popoverSectionOrder = allPopoverSectionIdentifiers();
    // Built from the order just filled, so every section starts out collapsed.
    collapsedSections = {popoverSectionOrder.begin(), popoverSectionOrder.end()};
}

MenuBarMode PelmoxSettings::effectiveMenuBarMode(const UserDefaults& defaults) const {
    // The stored mode is left as it is while overridden, so it applies again once developer mode
    // is back on.
    return DevModeSwitch::isEnabledIn(defaults) ? menuBarMode : MenuBarMode::wattage;
}

MenuBarMode PelmoxSettings::effectiveMenuBarMode() const {
    return effectiveMenuBarMode(UserDefaults::standard());
}

}  // namespace pelmox
