/*
 * Builds the trash button of a rule row, finds those buttons again by object name, and empties a
 * row layout. The name set on the button and the name searched for must stay the same.
 */
#include "Views/Shared/TopOffRules/RuleRemoveButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SymbolView.h"

namespace pelmox {

QAbstractButton* ruleRemoveButton(const TopOffRule& rule, QWidget* parent) {
    auto* button =
        new SettingsPlainButton(QString::fromStdString(TopOffRuleEditing::removeAccessibleName(rule)), parent);
    button->setObjectName(QStringLiteral("RemoveRuleButton"));
    button->setToolTip(QStringLiteral("Remove rule"));
    button->label().addWidget(new SymbolView("trash", {11}, ThemeColors::red(), 1, button));
    return button;
}

std::vector<QAbstractButton*> ruleRemoveButtons(const QVBoxLayout& rows) {
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < rows.count(); ++i) {
        if (QWidget* row = rows.itemAt(i)->widget()) {
            buttons.push_back(row->findChild<QAbstractButton*>(QStringLiteral("RemoveRuleButton")));
        }
    }
    return buttons;
}

void clearRuleRows(QVBoxLayout& rows) {
    while (QLayoutItem* item = rows.takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop, so hiding is what makes the row vanish at once.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands the item over to the caller, and its widget has already been read from it.
        delete item;
    }
}

}  // namespace pelmox
