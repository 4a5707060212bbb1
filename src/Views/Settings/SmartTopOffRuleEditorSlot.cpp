#include "Views/Settings/SmartTopOffRuleEditorSlot.h"

namespace pelmox {

QWidget* makeSmartTopOffRuleEditor(SettingsPanelController&, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("SmartTopOffRuleEditorSlot"));
    slot->setFixedHeight(0);
    return slot;
}

}  // namespace pelmox
