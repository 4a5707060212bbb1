#pragma once

#include <vector>

class QWidget;

namespace pelmox {

// The controls under `root` that Tab stops at (enabled, shown within `root`, taking the focus by
// Tab), in reading order: top to bottom, then left to right, by where they stand in `root`. Call
// it once the layout has placed them.
std::vector<QWidget*> tabStopsInReadingOrder(const QWidget& root);

// Makes Tab go through `stops` in this order (and Backtab the other way).
void chainTabOrder(const std::vector<QWidget*>& stops);

}  // namespace pelmox
