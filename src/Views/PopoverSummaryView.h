#pragma once

#include <QWidget>

#include "Platform/Published.h"
#include "Platform/Signal.h"

namespace pelmox {

class TokenLabel;
struct DisplayState;

// A few summary lines standing at the head of the popover until its hero is built: the wattage
// in its colour, the charge with the phase, the time to empty or full and the charger. Follows
// every display state at once.
class PopoverSummaryView final : public QWidget {
  public:
    explicit PopoverSummaryView(Published<DisplayState>& displayState, QWidget* parent = nullptr);
    ~PopoverSummaryView() override;

  private:
    void display(const DisplayState& state);

    TokenLabel* title_ = nullptr;
    TokenLabel* wattage_ = nullptr;
    TokenLabel* status_ = nullptr;
    TokenLabel* time_ = nullptr;
    TokenLabel* adapter_ = nullptr;
    Subscription displayStateObserver_;  // last: ends first
};

}  // namespace pelmox
