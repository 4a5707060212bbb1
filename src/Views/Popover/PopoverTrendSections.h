#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's Health Trend and Cycle Count sections: the trend charts over the popover's
// capacity log with the view model's forecasts, padded by 16 points, following every refresh.
QWidget* makeHealthTrendSection(PopoverSectionContext& context);
QWidget* makeCycleTrendSection(PopoverSectionContext& context);

}  // namespace pelmox
