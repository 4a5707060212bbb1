#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/Live/PowerFlowDiagram.h"
#include "ViewModels/Drawing/AnimationTimeline.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Drawing/CanvasLabelCache.h"

namespace pelmox {

class HostEnvironment;
class LiveSettings;

// The live power-flow diagram (PowerFlowDiagram, PowerFlowScene): Adapter, System and Battery
// boxes joined by links along which pulses travel where power flows. Its height is 90 points
// × the diagram's size scale; it takes the width its host offers, less 4 points on each side.
//
// It animates at up to 60 frames a second only while it is shown, its window is the active one,
// its host has it active (setActive) and motion is not reduced (HostEnvironment.h); otherwise
// its timeline schedules nothing and a frame is drawn only when something changes. Time comes
// from `clock` (its wall time); on the system clock the frames are timed on the GUI thread
// itself. Over a painted backdrop (the popover's) the view is opaque: it lays a kept picture of
// the backdrop under its area, so a frame repaints the view alone, never the widgets below it. Texts come from the view's own text cache, at the settings'
// text-scale multiplier; a change of the text scale resizes and redraws it. For assistive
// technologies it is one element, "Power flow", whose description is the spoken summary.
// Main thread only; `settings` must outlive the view.
class PowerFlowView final : public QWidget {
  public:
    explicit PowerFlowView(LiveSettings& settings, std::shared_ptr<Clock> clock = Clock::system(),
                           QWidget* parent = nullptr);
    ~PowerFlowView() override;

    void setInputs(PowerFlowInputs inputs);
    // The host's activity flag; the diagram moves only while it is true (the default).
    void setActive(bool active);

    const PowerFlowDiagram& diagram() const { return diagram_; }
    const AnimationTimeline& timeline() const { return timeline_; }
    const CanvasLabelCache& textCache() const { return textCache_; }
    const PowerFlowLayers& layers() const { return layers_; }
    // Whether the view paints the backdrop under it itself (and so is opaque).
    bool holdsBackdrop() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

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
    void findBackdrop();
    void paintUnder(QPainter& painter);
    bool reduceMotion() const;

    LiveSettings& settings_;
    PowerFlowDiagram diagram_;
    bool hostActive_ = true;
    CanvasLabelCache textCache_;
    // The last frame's scene, made again when the diagram (by revision), the size or the motion
    // setting changes; between frames only its moving parts follow the time.
    std::uint64_t diagramRevision_ = 0;
    std::optional<std::tuple<std::uint64_t, double, double, bool>> sceneKey_;
    PowerFlowScene scene_;
    PowerFlowLayers layers_;
    // The backdrop under the view, and where on it and at which pixel ratio it was taken.
    QPixmap backdrop_;
    std::optional<std::tuple<QPoint, QSize, QColor>> backdropKey_;
    AnimationTimeline timeline_;
    // The host environment the view was last shown in, so that a frame need not look for it.
    QPointer<HostEnvironment> environment_;
    Subscription environmentObserver_;
    Subscription settingsObserver_;  // last: ends before the rest goes
};

}  // namespace pelmox
