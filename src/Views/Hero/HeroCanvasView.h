#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Models/Devices/MacModel.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Drawing/SpringMotion.h"
#include "ViewModels/Hero/HeroCanvasText.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroModel.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/Hero/TopologyCanvasKey.h"

class QAbstractScrollArea;

namespace pelmox {

// The hero's picture in two layers. The base picture is costly: it is drawn into a pixmap and
// drawn again only when its key changes (a publish that changes nothing it shows redraws
// nothing). The effects layer replays the pulses and glows the last base pass recorded over
// that pixmap, 60 times a second, only while the dashboard is active, the canvas overlaps the
// dashboard's scroll viewport and motion is not reduced. A change of the layout or of the
// charger opens a 0.75 s transition during which the base picture redraws 30 times a second
// (the charger's fade and the drawing's slide). Every timer is stopped otherwise; a paint
// never asks for the next paint. Main thread only.
class HeroCanvasView final : public QWidget {
  public:
    // One base pass: the frame, the canvas size, the frame time (seconds since the reference
    // date) and the drawing's sideways shift.
    using Drawer = std::function<void(HeroFrame&, CanvasSize, double t, double dx)>;
    using TimeSource = std::function<double()>;

    HeroCanvasView(PulseJobStore& pulses, QWidget* parent = nullptr);
    ~HeroCanvasView() override;

    // What the picture is drawn from now. `key` holds the publish, reading, settings, layout
    // fingerprint and the charger's transition; the canvas adds its own appearance, motion,
    // shift and time. Repaints only when that differs from the last picture's.
    void setPicture(const TopologyCanvasKey& key, MacModel model, Drawer draw);
    // A new sideways shift, sprung or set at once.
    void setShift(const HeroShift& shift);
    void setDashboardActive(bool active);
    // Tests and the gallery step their own clock; seconds since the reference date.
    void setTimeSource(TimeSource now);
    // The canvas's clock: seconds since the reference date.
    double now() const;

    bool inViewport() const { return inViewport_; }
    bool animateEffects() const;
    bool transitionRunning() const { return transitionRunning_; }
    bool effectsTimerActive() const { return effectsTimer_.isActive(); }
    bool baseTimerActive() const { return baseTimer_.isActive(); }
    // How often the base picture was drawn.
    std::uint64_t baseRenders() const { return baseRenders_; }
    const HeroTextCache& textCache() const { return textCache_; }

    // Ends the running transition now, as its timer would.
    void finishTransition();
    // Recomputes whether the canvas overlaps the viewport; the probe calls it on every move.
    void updateViewport();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void attachToViewport();
    void followTaskKey();
    void restartTransition();
    void updateTimers();
    void renderBase(const TopologyCanvasKey& key, double t, double dx, bool reduceMotion, qreal ratio);
    bool reduceMotion() const;

    PulseJobStore& pulses_;
    TopologyCanvasKey picture_;
    MacModel model_ = MacModel::unknown;
    Drawer draw_;
    HeroTextCache textCache_;

    QPixmap base_;
    std::optional<TopologyCanvasKey> baseKey_;
    std::uint64_t baseRenders_ = 0;

    TimeSource now_;
    SpringMotion shift_{0.45, 0.85};
    bool active_ = false;
    bool inViewport_ = false;
    bool transitionRunning_ = false;
    double baseTime_ = 0;  // the base timer's last tick during a transition
    QString taskKey_;

    QTimer effectsTimer_;     // 60 Hz replay of the recorded pulses
    QTimer baseTimer_;        // 30 Hz base redraws during a transition
    QTimer transitionTimer_;  // the transition's 0.75 s
    QPointer<QWidget> viewport_;  // the enclosing scroll area's; none: the window
    QMetaObject::Connection scrollConnection_;
    bool environmentObserved_ = false;
    Subscription environmentObserver_;
};

}  // namespace pelmox
