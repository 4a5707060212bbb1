/*
 * Turns a section value into a newly made widget for that section's content, so the panel can
 * build its list without knowing the concrete classes. SettingsView calls it once per entry of the
 * controller's plan and afterwards uses the result only through SettingsSectionBody.
 */
#include "Views/Settings/SettingsSectionBodies.h"

#include "Views/Settings/AdvancedSettingsSection.h"
#include "Views/Settings/BatteryChargingSettingsSection.h"
#include "Views/Settings/BatteryControlSettingsView.h"
#include "Views/Settings/DataHistorySettingsView.h"
#include "Views/Settings/DataSettingsSection.h"
#include "Views/Settings/DisplaySettingsSection.h"
#include "Views/Settings/GeneralSettingsSection.h"
#include "Views/Settings/InsightsSettingsSection.h"
#include "Views/Settings/MCPSettingsView.h"
#include "Views/Settings/PowerRulesSettingsSection.h"
#include "Views/Settings/SoftwareUpdateSettingsSection.h"

namespace pelmox {

// The body belongs to the parent given. With a null parent the caller must place it: SettingsView
// does so through a card's layout or setParent().
SettingsSectionBody* makeSettingsSectionBody(SettingsSection section, SettingsPanelController& controller,
                                             QWidget* parent) {
    using enum SettingsSection;
    // There is no default case, so a compiler that checks enum switches can report a section added
    // without a body.
    switch (section) {
    case display: return new DisplaySettingsSection(controller, parent);
    case general: return new GeneralSettingsSection(controller, parent);
    case softwareUpdate: return new SoftwareUpdateSettingsSection(controller, parent);
    case batteryCharging: return new BatteryChargingSettingsSection(controller, parent);
    case insights: return new InsightsSettingsSection(controller, parent);
    case powerRules: return new PowerRulesSettingsSection(controller, parent);
    case data: return new DataSettingsSection(controller, parent);
    case dataHistory: return new DataHistorySettingsView(controller, parent);
    case advanced: return new AdvancedSettingsSection(controller, parent);
    case debugMode: return new DebugModeRow(controller, parent);
    case footer: return new SettingsFooter(controller, parent);
    case batteryControl: return new BatteryControlSettingsView(controller, parent);
    case mcp: return new MCPSettingsView(controller, parent);
    }
    // Reached for a value with no case; SettingsView skips such an entry.
    return nullptr;
}

}  // namespace pelmox
