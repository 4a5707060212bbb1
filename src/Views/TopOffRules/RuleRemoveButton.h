#pragma once

#include <QAbstractButton>

#include "Models/Settings/TopOffRule.h"

namespace pelmox {

// The red trash button at the end of a rule row: "Remove rule" as its tip, and the rule's label
// in its accessible name. The presenter connects what removing means.
QAbstractButton* ruleRemoveButton(const TopOffRule& rule, QWidget* parent);

}  // namespace pelmox
