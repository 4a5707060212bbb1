/*
 * Fills the default section settings and decides which menu bar mode applies, given the DevMode
 * state in the defaults.
 */
#include "Models/PelmoxSettings.h"

#include "Platform/UserDefaults.h"
#include "Services/DevMode.h"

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
    // Copied from the order filled just above, so that assignment must come first; every section
    // starts out collapsed.
    collapsedSections = {popoverSectionOrder.begin(), popoverSectionOrder.end()};
}

MenuBarMode PelmoxSettings::effectiveMenuBarMode(const UserDefaults& defaults) const {
    // The stored mode is left untouched while it is overridden.
    return DevMode::isEnabledIn(defaults) ? menuBarMode : MenuBarMode::wattage;
}

MenuBarMode PelmoxSettings::effectiveMenuBarMode() const {
    return effectiveMenuBarMode(UserDefaults::standard());
}

}  // namespace pelmox
