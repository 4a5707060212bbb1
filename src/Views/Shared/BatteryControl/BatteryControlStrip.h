#pragma once

#include <functional>

#include <QWidget>

#include "ViewModels/Popover/ChargeLimitSectionModel.h"

namespace pelmox {

// The battery-control strip (charge-limit slider, force discharge, top-up, mode banner) as the
// popover's charge-limit section embeds it, in its compact form. The strip talks to the helper
// itself; the section only keeps its inputs current.
class BatteryControlStrip : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setInputs(const BatteryControlStripInputs& inputs) = 0;
};

// Makes a strip that calls `onChargeLimitCommit` immediately before it sends a new limit to the
// helper. Empty while the application has no strip: the section then shows no strip rows.
using BatteryControlStripFactory = std::function<BatteryControlStrip*(std::function<void()> onChargeLimitCommit)>;

}  // namespace pelmox
