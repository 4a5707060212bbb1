#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's head: the power dial and the details block under the inline power flow; and the
// content of the "Battery" section (its rows with the battery level chart or the notice).
QWidget* makePowerDialBlock(PopoverSectionContext& context);
QWidget* makeDetailsBlock(PopoverSectionContext& context);
QWidget* makeBatteryDetailsContent(PopoverSectionContext& context);

// The popover's fact sections made of detail rows, each following the popover's refresh: the
// charger and cable ("Power Adapter"), the placeholder while time estimates are awaited ("Time
// Estimates"), the pack's lifetime figures ("Lifetime Stats") and the grade's factors ("Battery
// Habit") with the grade badge for its header.
QWidget* makeAdapterSection(PopoverSectionContext& context);
QWidget* makeTimeEstimateSection(PopoverSectionContext& context);
QWidget* makeLifetimeStatsSection(PopoverSectionContext& context);
QWidget* makeHabitScoreSection(PopoverSectionContext& context);
QWidget* makeHabitGradeAccessory(PopoverSectionContext& context);

}  // namespace pelmox
