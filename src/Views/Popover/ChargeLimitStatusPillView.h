#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "Services/ChargeLimit/ChargeGateActivation.h"
#include "ViewModels/Popover/ChargeLimitStatusPill.h"

namespace pelmox {

class ChargeLimitSectionController;
class ProgressSpinner;
class TokenLabel;

// The status pill in the header of the popover's "Charge Limit" section: what the charge gate is
// doing in a word or two on a tinted badge, or, for a few seconds after a commit or a gate
// change, a spinner with "Applying…", "Starting…" or "Stopping…". Renders again on every change
// the controller reports, including the end of a handshake window. It shows the gate also while
// the section is folded, so it holds an activation of the gate reader of its own while on screen.
class ChargeLimitStatusPillView final : public QWidget {
  public:
    explicit ChargeLimitStatusPillView(std::shared_ptr<ChargeLimitSectionController> controller,
                                       QWidget* parent = nullptr);
    ~ChargeLimitStatusPillView() override;

    const ChargeLimitPill& pill() const { return pill_; }
    QString text() const;
    bool showsSpinner() const;
    ProgressSpinner& spinner() const { return *spinner_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void render();

    std::shared_ptr<ChargeLimitSectionController> controller_;
    ChargeGateActivation activation_;
    ChargeLimitPill pill_;
    ProgressSpinner* spinner_ = nullptr;
    TokenLabel* label_ = nullptr;
    Subscription changed_;  // last
};

}  // namespace pelmox
