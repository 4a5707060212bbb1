/*
 * Builds the rule editor from the panel controller's rules and sheet environment, and hands it
 * back as a plain widget.
 */
#include "Views/Settings/SmartTopOffRuleEditorSlot.h"

#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/TopOffRules/SmartTopOffRuleEditor.h"

namespace pelmox {

QWidget* makeSmartTopOffRuleEditor(SettingsPanelController& panel, QWidget* parent) {
    return new SmartTopOffRuleEditor(panel.topOffRules(), panel.ruleSheetEnvironment(), parent);
}

}  // namespace pelmox
