#pragma once

#include <QWidget>

#include "ViewModels/Popover/PowerDialPresenter.h"

namespace pelmox {

class RadialGaugeView;
class StatusBadge;
class TokenLabel;

// The popover's head: the centred half dial of the battery's watts, 100 points high times the
// text-scale multiplier, over one centred status line (phase, thermal badge, time), each part
// with its tip. Shows what PowerDialPresenter derives; main thread only.
class PowerDialSection final : public QWidget {
  public:
    explicit PowerDialSection(QWidget* parent = nullptr);

    // Shows `state` and `reading` with the text-scale multiplier of the window it sits in.
    void display(const DisplayState& state, const std::optional<PowerState>& reading,
                 ColorBlindMode colorBlindMode);
    void setContent(const PowerDialPresenter::Content& content);
    const PowerDialPresenter::Content& content() const { return content_; }

    RadialGaugeView& gauge() const { return *gauge_; }
    TokenLabel& status() const { return *status_; }
    StatusBadge& thermalBadge() const { return *thermal_; }
    TokenLabel& time() const { return *time_; }

  private:
    PowerDialPresenter::Content content_;
    RadialGaugeView* gauge_ = nullptr;
    TokenLabel* status_ = nullptr;
    StatusBadge* thermal_ = nullptr;
    TokenLabel* time_ = nullptr;
};

}  // namespace pelmox
