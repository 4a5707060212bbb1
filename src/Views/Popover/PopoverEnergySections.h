#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's energy charts over the shared time window (the settings' history time scale):
// "Energy by App" from the view model's per-process caches with the per-app forecast, and "AI
// Energy" from its per-agent caches under the agents' display names. Both in compact form, and
// both replaced by the seven-day notice while a week or a month is chosen without a day of
// history. Each follows the popover's refresh.
QWidget* makeProcessEnergySection(PopoverSectionContext& context);
// "Top Energy Consumers": up to eight apps by present draw with their energy over the window.
QWidget* makeTopProcessesSection(PopoverSectionContext& context);
QWidget* makeAIEnergySection(PopoverSectionContext& context);

}  // namespace pelmox
