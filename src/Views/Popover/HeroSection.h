#pragma once

#include <QWidget>

#include "ViewModels/Popover/PopoverHeroPresenter.h"

namespace pelmox {

class RadialGaugeView;
class StatusBadge;
class TokenLabel;

// The popover's head: the centred half dial of the battery's watts, 100 points high times the
// text-scale multiplier, over one centred status line (phase, thermal badge, time), each part
// with its tip. Shows what PopoverHeroPresenter derives; main thread only.
class HeroSection final : public QWidget {
  public:
    explicit HeroSection(QWidget* parent = nullptr);

    // Shows `state` and `reading` with the text-scale multiplier of the window it sits in.
    void display(const DisplayState& state, const std::optional<PowerState>& reading,
                 ColorBlindMode colorBlindMode);
    void setContent(const PopoverHeroPresenter::Content& content);
    const PopoverHeroPresenter::Content& content() const { return content_; }

    RadialGaugeView& gauge() const { return *gauge_; }
    TokenLabel& status() const { return *status_; }
    StatusBadge& thermalBadge() const { return *thermal_; }
    TokenLabel& time() const { return *time_; }

  private:
    PopoverHeroPresenter::Content content_;
    RadialGaugeView* gauge_ = nullptr;
    TokenLabel* status_ = nullptr;
    StatusBadge* thermal_ = nullptr;
    TokenLabel* time_ = nullptr;
};

}  // namespace pelmox
