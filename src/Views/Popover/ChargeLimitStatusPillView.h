#pragma once

#include <memory>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Popover/ChargeLimitSectionController.h"
#include "Views/Shared/BatteryControl/ChargeLimitPillBadge.h"

namespace pelmox {

// The status pill in the header of the popover's "Charge Limit" section: what the charge gate is
// doing in a word or two on a tinted badge, or, for a few seconds after a commit or a gate
// change, a spinner with "Applying…", "Starting…" or "Stopping…". Renders again on every change
// the controller reports, including the end of a handshake window. It shows the gate also while
// the section is folded, so it holds an activation of the gate reader of its own while on screen.
class ChargeLimitStatusPillView final : public ChargeLimitPillBadge {
  public:
    explicit ChargeLimitStatusPillView(std::shared_ptr<ChargeLimitSectionController> controller,
                                       QWidget* parent = nullptr);
    ~ChargeLimitStatusPillView() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void render();

    std::shared_ptr<ChargeLimitSectionController> controller_;
    ChargeGateActivation activation_;
    Subscription changed_;  // last
};

}  // namespace pelmox
