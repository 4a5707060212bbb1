#pragma once

#include <vector>

class QWidget;

namespace pelmox {

// The controls under `root` that Tab stops at (enabled, shown within `root`, taking the focus by
// Tab), in reading order: top to bottom, then left to right, by where they stand in `root`. Call
// it once the layout has placed them.
std::vector<QWidget*> tabStopsInReadingOrder(const QWidget& root);

// Moves the keyboard focus from the focused stop to the next one (or the one before), round the
// end; from anywhere else to the first (or the last). False without stops.
bool moveFocusAmong(const std::vector<QWidget*>& stops, bool next);

// A widget that orders Tab for everything inside it, wherever it sits in its window's focus
// chain; its window hands Tab and Backtab to it.
class TabOrderOwner {
  public:
    virtual ~TabOrderOwner() = default;
    // Whether the focus moved.
    virtual bool moveKeyboardFocus(bool next) = 0;
};

}  // namespace pelmox
