#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Models/Devices/MacModel.h"
#include "Platform/Values/Color.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Drawing/SpringMotion.h"
#include "ViewModels/Hero/HeroCanvasText.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroModel.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/Hero/TopologyCanvasKey.h"
#include "Views/Drawing/FrameTicker.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Shared/PaintedBackdrop.h"

class QAbstractScrollArea;

namespace pelmox {

// The hero's picture in two layers. The base picture is costly: it is drawn into a pixmap and
// drawn again only when its key changes and a pass that only digests what it would draw differs
// (a publish that changes nothing it shows redraws nothing). The effects layer replays the pulses
// and glows the last base pass recorded over that pixmap, 60 times a second, only while the
// dashboard is active, the canvas overlaps the dashboard's scroll viewport and motion is not
// reduced; a replay repaints only the areas the recorded pulses and glows reach, measured once
// per base picture. A change of the layout or of the charger opens a 0.75 s transition during
// which the base picture redraws 30 times a second (the charger's fade and the drawing's slide).
// Every timer is stopped otherwise; a paint never asks for the next paint. Over a painted
// backdrop (the dashboard's) the canvas is opaque: it keeps the backdrop under its area with the
// picture laid on it, so a replay repaints only the canvas, never the widgets below it. Main
// thread only.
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
    // What a replay repaints: the areas the recorded pulses and glows reach, in widget pixels.
    const QRegion& replayRegion() const { return replayRegion_; }
    // What the next frame repaints: where the pulses reach, which move every frame, and the
    // whole area of glows and outlines whose pixels change now (a slow breath changes them one
    // frame in several). Counts these as painted; the next paint draws at this moment, so what
    // it lays is what was compared.
    QRegion changedReplayAreas();
    // Whether the canvas paints the backdrop under it itself (and so is opaque).
    bool holdsBackdrop() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
    const HeroTextCache& textCache() const { return textCache_; }
    // What moves over the picture, as the last pass kept it.
    const PulseJobStore& pulses() const { return pulses_; }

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
    void findBackdrop();
    // The backdrop under the canvas with the base picture on it; the pixmap to lay.
    const QPixmap& composed(const PaintedBackdrop::Under& under, Appearance appearance);
    void followTaskKey();
    void restartTransition();
    struct Timers {
        bool base = false;
        bool effects = false;
    };
    Timers wantedTimers() const;
    void updateTimers();
    void renderBase(const TopologyCanvasKey& key, double t, double dx, bool reduceMotion, qreal ratio);
    // What a base pass of the current picture would change: nothing (a publish whose changes
    // the picture does not show, such as a reading's digits beyond those drawn), only what moves
    // over the picture (a glow's strength; then kept from that pass), or the picture itself.
    enum class PassChange { none, moving, picture };
    PassChange passChange();
    // What the pending pass recorded to move: its pulses' cables and colours and its effects.
    std::uint64_t movingDigest(Appearance appearance) const;
    void measureReplay();
    // Lays the picture and replays what moves over it: everywhere, or within the replay areas
    // `dirty` touches, each under its own rectangular clip.
    void paintReplay(QPainter& painter, const QPixmap& picture, Appearance appearance, const QRegion* dirty);
    bool reduceMotion() const;

    PulseJobStore& pulses_;
    TopologyCanvasKey picture_;
    MacModel model_ = MacModel::unknown;
    Drawer draw_;
    HeroTextCache textCache_;

    // What the base picture was drawn from: the publish by its revision (bumped whenever
    // setPicture brings a different key or model) and what the canvas adds.
    struct BaseKey {
        std::uint64_t picture = 0;
        bool dark = false;
        bool reduceMotion = false;
        bool animateEffects = false;
        double time = 0;
        double dx = 0;
        double textScale = 1;  // the canvas texts' factor, which follows the window's text scale
        QSize pixels;
        bool operator==(const BaseKey&) const = default;
    };
    // The base key a paint now would draw for, and the frame time it would draw at.
    struct BaseFrame {
        BaseKey key;
        double t = 0;
    };
    BaseFrame baseFrame() const;
    std::uint64_t pictureRevision_ = 0;
    QPixmap base_;
    std::optional<BaseKey> baseKey_;
    // What the last base pass drew, and what it recorded to move.
    std::uint64_t baseDigest_ = 0;
    std::uint64_t movingDigest_ = 0;
    std::uint64_t baseRenders_ = 0;

    // What `composed_` was made from: the base picture's render, where the canvas lies on the
    // backdrop and the appearance.
    struct ComposedKey {
        std::uint64_t renders = 0;
        QPoint offset;
        Appearance appearance = Appearance::light;
        bool operator==(const ComposedKey&) const = default;
    };
    QPixmap composed_;
    std::optional<ComposedKey> composedKey_;
    // The areas a replay repaints, overlapping ones merged, each with the effects and pulses
    // (by recording order) that reach it.
    struct ReplayArea {
        QRect rect;
        std::vector<std::size_t> effects;
        std::vector<std::size_t> jobs;
        QRect moving;             // where its pulses reach; none without pulses
        std::uint64_t drawn = 0;  // its effects' digest as last repainted; 0: to be painted
    };
    std::vector<ReplayArea> replayAreas_;
    std::optional<double> frameTime_;  // the moment changedReplayAreas() compared, for the next paint
    QRegion replayRegion_;
    QImage replayLayer_;  // the replays' scratch for translucent glows, kept between frames
    // The replays' breathing halos and outlines, which change only their opacity frame to frame.
    KeptThroughLayers replayShapes_;

    TimeSource now_;
    SpringMotion shift_{0.45, 0.85};
    bool active_ = false;
    bool inViewport_ = false;
    bool transitionRunning_ = false;
    double baseTime_ = 0;  // the base timer's last tick during a transition
    QString taskKey_;

    // 60 Hz replay of the recorded pulses, in step with the window's other moving widgets
    FrameTicker effectsTimer_{[this] {
        if (replayRegion_.isEmpty()) {
            update();
        } else if (const QRegion changed = changedReplayAreas(); !changed.isEmpty()) {
            update(changed);
        }
    }};
    QTimer baseTimer_;        // 30 Hz base redraws during a transition
    QTimer transitionTimer_;  // the transition's 0.75 s
    QPointer<QWidget> viewport_;  // the enclosing scroll area's; none: the window
    QMetaObject::Connection scrollConnection_;
    bool environmentObserved_ = false;
    Subscription environmentObserver_;
};

}  // namespace pelmox
