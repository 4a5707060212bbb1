/*
 * Builds a rule row's remove button by putting a trash symbol into a plain settings button; no
 * click handler is attached here.
 */
#include "Views/TopOffRules/RuleRemoveButton.h"

#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"
#include "Views/Settings/SettingsRows.h"
#include "Views/Shared/SymbolView.h"

namespace pelmox {

QAbstractButton* ruleRemoveButton(const TopOffRule& rule, QWidget* parent) {
    // The tip is the same for every rule, so the accessible name has to tell the buttons apart.
    auto* button =
        new SettingsPlainButton(QString::fromStdString(TopOffRuleEditing::removeAccessibleName(rule)), parent);
    button->setObjectName(QStringLiteral("RemoveRuleButton"));
    button->setToolTip(QStringLiteral("Remove rule"));
    button->label().addWidget(new SymbolView("trash", {11}, ThemeColors::red(), 1, button));
    return button;
}

}  // namespace pelmox
