#pragma once

#include <memory>
#include <tuple>
#include <vector>

#include <QWidget>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/Live/PowerFlowDiagram.h"
#include "ViewModels/Drawing/AnimationTimeline.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Drawing/CanvasLabelCache.h"
#include "Views/Drawing/KeptLayer.h"

namespace pelmox {

class SettingsManager;

// The live power-flow diagram (PowerFlowDiagram, PowerFlowScene): Adapter, System and Battery
// boxes joined by links along which pulses travel where power flows. Its height is 90 points
// × the diagram's size scale; it takes the width its host offers, less 4 points on each side.
//
// It animates at up to 60 frames a second only while it is shown, its window is the active one,
// its host has it active (setActive) and motion is not reduced (HostEnvironment.h); otherwise
// its timeline schedules nothing and a frame is drawn only when something changes. Time comes
// from `clock` (its wall time). Texts come from the view's own text cache, at the settings'
// text-scale multiplier; a change of the text scale resizes and redraws it. For assistive
// technologies it is one element, "Power flow", whose description is the spoken summary.
// Main thread only; `settings` must outlive the view.
class PowerFlowView final : public QWidget {
  public:
    explicit PowerFlowView(SettingsManager& settings, std::shared_ptr<Clock> clock = Clock::system(),
                           QWidget* parent = nullptr);
    ~PowerFlowView() override;

    void setInputs(PowerFlowInputs inputs);
    // The host's activity flag; the diagram moves only while it is true (the default).
    void setActive(bool active);

    const PowerFlowDiagram& diagram() const { return diagram_; }
    const AnimationTimeline& timeline() const { return timeline_; }
    const CanvasLabelCache& textCache() const { return textCache_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void setTextMultiplier(double multiplier);
    void updateConditions();

    SettingsManager& settings_;
    PowerFlowDiagram diagram_;
    bool hostActive_ = true;
    CanvasLabelCache textCache_;
    // The boxes and links of the last paint, and their picture once they held still.
    std::vector<PowerFlowShape> lastShapes_;
    KeptLayer<std::tuple<std::vector<PowerFlowShape>, Appearance, double>> shapes_;
    AnimationTimeline timeline_;
    Subscription environmentObserver_;
    Subscription settingsObserver_;  // last: ends before the rest goes
};

}  // namespace pelmox
