/*
 * Paints the hero picture in two passes: a scene, or the Mac alone, draws through a HeroFrame that
 * records pulses into pulses_, then the store replays them over the drawing at the current time.
 * The setters keep their value and ask for a repaint. What that paint records decides afterwards
 * whether the frame timer runs, so a new scene starts or stops the motion through its own repaint.
 */
#include "Views/Hero/HeroMacView.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>

#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/MacPicture.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {


}  // namespace

HeroMacView::HeroMacView(QWidget* parent) : QWidget(parent) {
}

void HeroMacView::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    update();
}

void HeroMacView::setScene(Scene scene) {
    scene_ = std::move(scene);
    update();
}

// Zero or more holds the animation at that second and stops the timer; a negative value goes back
// to the clock.
void HeroMacView::setFrozenTime(double seconds) {
    frozenTime_ = seconds;
    updateTimer();
    update();
}

QSize HeroMacView::sizeHint() const { return {420, 260}; }

double HeroMacView::now() const {
    if (frozenTime_ >= 0) return frozenTime_;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void HeroMacView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = appearanceOf(*this);
    QPainterCanvas canvas(painter, appearance);
    const bool reduceMotion = reduceMotionOf(*this);
    HeroCanvasText text(canvas, textCache_, canvasTextMultiplierOf(*this));
    HeroFrame frame{text, pulses_, inputs_.display, inputs_.model, reduceMotion};
    // The drawing has to run between begin and commit, and the replay after both, so that the
    // pulses lie on top of the picture.
    pulses_.begin();
    const CanvasSize size{static_cast<double>(width()), static_cast<double>(height())};
    if (scene_) {
        scene_(frame, size);
    } else {
        drawMacPicture(frame, macBodyRect(size, HeroConstants{}.macW), inputs_.systemWatts, inputs_.batteryWatts);
    }
    pulses_.commit();
    pulses_.replay(canvas, now(), [&](const PulseJobStore::Job& job, double time) {
        strokeFlowingPulse(painter, job.segments, job.color, appearance, time, job.reversed, reduceMotion,
                           FlowingPulseStyle::standard());
    });
    // The timer follows what this pass recorded; it is started or stopped outside the paint.
    QMetaObject::invokeMethod(this, [this] { updateTimer(); }, Qt::QueuedConnection);
}

void HeroMacView::updateTimer() {
    const bool moving = isVisible() && frozenTime_ < 0 && !reduceMotionOf(*this) &&
                        (!pulses_.live().empty() || pulses_.liveEffectCount() > 0);
    // Runs after each paint, so a timer already ticking is left alone instead of being started
    // again.
    if (moving && !frameTimer_.isActive()) frameTimer_.start();
    if (!moving) frameTimer_.stop();
}

void HeroMacView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void HeroMacView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frameTimer_.stop();
}

void HeroMacView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

}  // namespace pelmox
