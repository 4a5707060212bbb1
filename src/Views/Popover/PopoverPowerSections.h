#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's two history sections over the shared time window, each following the
// popover's refresh. "Power Flow": the compact power flow chart with its coverage caption.
// "System Power": the compact component power chart with a caption on the component data,
// or the live component breakdown while the window holds fewer than two samples. Both show the
// seven-day notice instead while a week or a month is chosen without a day of history.
QWidget* makePowerHistorySection(PopoverSectionContext& context);
QWidget* makeSystemPowerSection(PopoverSectionContext& context);

}  // namespace pelmox
