#pragma once

#include <vector>

#include <QAbstractButton>

class QVBoxLayout;

#include "Models/Settings/TopOffRule.h"

namespace pelmox {

// The red trash button at the end of a rule row: "Remove rule" as its tip, and the rule's label
// in its accessible name. The presenter connects what removing means.
QAbstractButton* ruleRemoveButton(const TopOffRule& rule, QWidget* parent);

// The remove buttons of the rule rows in `rows`, in order.
std::vector<QAbstractButton*> ruleRemoveButtons(const QVBoxLayout& rows);

// Takes every row out of `rows`; they go later, as a row's own remove button may be what runs now.
void clearRuleRows(QVBoxLayout& rows);

}  // namespace pelmox
