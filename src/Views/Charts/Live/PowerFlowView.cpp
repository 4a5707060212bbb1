/*
 * Paints the animated power-flow diagram, over a picture of the backdrop when there is one. New
 * inputs or a new text scale replace diagram_ and raise diagramRevision_, from which paintEvent
 * knows that it must make a new scene instead of moving the old one to the present time. Showing,
 * hiding, window activation, the host's state and reduced motion all reach the timeline through
 * updateConditions, and the timeline's callback asks for the next repaint.
 */
#include "Views/Charts/Live/PowerFlowView.h"

#include <cmath>

#include <QAccessible>
#include <QEvent>
#include <QPainter>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Drawing/GuiFrameSchedule.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {
namespace {

constexpr int preferredCanvasWidth = 300;

double textMultiplierOf(const LiveSettings& settings) {
    return multiplier(settings.settings.snapshot()->textScale);
}

// Whole points, rounding up, but not for the last bit of a product like 90 × 1.1.
int viewHeight(const PowerFlowDiagram& diagram) {
    // In floating point 90 × 1.1 comes to slightly more than 99, which ceil alone would make 100.
    // Less 1e-9 it gives 99, while 99.2 still gives 100.
    return static_cast<int>(std::ceil(diagram.viewHeight() - 1e-9));
}

}  // namespace

PowerFlowView::PowerFlowView(LiveSettings& settings, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      diagram_({}, textMultiplierOf(settings)),
      timeline_(clock, AnimationTimeline::displayRate(), guiFrameSchedule(*this, clock), [this] { update(); }) {
    setObjectName(QStringLiteral("PowerFlowView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(viewHeight(diagram_));
    setAccessibleName(QStringLiteral("Power flow"));
    setAccessibleDescription(qtext(diagram_.accessibilitySummary()));
    // The constructor has read the scale once for diagram_; this follows later changes. Other
    // settings arrive here too, and setTextMultiplier returns at once when the scale is the same.
    settingsObserver_ = observeOnGuiThread(settings_.settings, this, [this](const PelmoxSettings& value) {
        setTextMultiplier(multiplier(value.textScale));
    });
}

PowerFlowView::~PowerFlowView() = default;

void PowerFlowView::setInputs(PowerFlowInputs inputs) {
    if (inputs == diagram_.inputs()) return;
    // The text multiplier is carried over, as the new diagram would otherwise lose the scale now
    // in use.
    diagram_ = PowerFlowDiagram(std::move(inputs), diagram_.textMultiplier());
    ++diagramRevision_;
    const QString summary = qtext(diagram_.accessibilitySummary());
    // New readings can leave the spoken summary as it was, and assistive tools then get no
    // needless change.
    if (summary != accessibleDescription()) setAccessibleDescription(summary);
    update();
}

void PowerFlowView::setActive(bool active) {
    hostActive_ = active;
    updateConditions();
}

void PowerFlowView::setTextMultiplier(double multiplier) {
    if (multiplier == diagram_.textMultiplier()) return;
    diagram_ = PowerFlowDiagram(diagram_.inputs(), multiplier);
    ++diagramRevision_;
    // The height depends on the multiplier, so the fixed height is renewed before the layout is
    // told to ask for the size hints again.
    setFixedHeight(viewHeight(diagram_));
    updateGeometry();
    update();
}

QSize PowerFlowView::sizeHint() const {
    return {preferredCanvasWidth + 2 * static_cast<int>(PowerFlowDiagram::horizontalPadding), viewHeight(diagram_)};
}

QSize PowerFlowView::minimumSizeHint() const { return {0, viewHeight(diagram_)}; }

void PowerFlowView::updateConditions() {
    AnimationTimeline::Conditions conditions;
    conditions.visible = isVisible();
    conditions.windowActive = isActiveWindow();
    conditions.hostActive = hostActive_;
    conditions.reduceMotion = reduceMotion();
    // Several events can report one change, such as a window's activation; only a real difference
    // reaches the timeline and causes a repaint.
    if (conditions == timeline_.conditions()) return;
    timeline_.setConditions(conditions);
    update();
}

bool PowerFlowView::reduceMotion() const {
    return environment_ ? environment_->reduceMotion() : reduceMotionOf(*this);
}

void PowerFlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    findBackdrop();
    // Looked up at each show, because the view may be built before it is placed in its window and
    // may have moved to another since. Until an environment is found, reduceMotion asks
    // reduceMotionOf instead.
    environment_ = HostEnvironment::of(*this);
    if (environment_) environmentObserver_ = environment_->changed.connect([this] { updateConditions(); });
    updateConditions();
}

void PowerFlowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Qt has already marked the widget as not visible when this event comes, so the timeline gets
    // `visible` as false.
    updateConditions();
}

bool PowerFlowView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A window gets ActivationChange; the widgets inside it get WindowActivate and
    // WindowDeactivate.
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: updateConditions(); break;
    case QEvent::PaletteChange:
        // The key holds only the window colour, so a change to another palette colour would go
        // unnoticed without this reset.
        backdropKey_.reset();
        update();
        break;
    default: break;
    }
    return handled;
}

// Over a painted backdrop the view is opaque; elsewhere what lies below shows through it.
void PowerFlowView::findBackdrop() {
    if (!PaintedBackdrop::adoptOpacity(*this)) {
        backdrop_ = QPixmap();
        backdropKey_.reset();
    }
}

// What lies under the view: the backdrop's picture of its area, taken again only when the view
// moved on it, changed size or the palette changed; the window's colour when it has moved off it.
void PowerFlowView::paintUnder(QPainter& painter) {
    const PaintedBackdrop::Under under = PaintedBackdrop::under(*this);
    if (!under.backdrop) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The pixel ratio counts through the size: a view of 300 × 200 gives 300 × 200 at ratio 1 and
    // 600 × 400 at ratio 2, so moving to a denser screen takes the picture again.
    const auto key = std::make_tuple(under.offset, size() * ratio, palette().color(QPalette::Window));
    if (backdropKey_ != key) {
        backdrop_ = QPixmap(size() * ratio);
        // Set before the painter opens on the pixmap, so that the backdrop is painted in points
        // and still fills every device pixel.
        backdrop_.setDevicePixelRatio(ratio);
        QPainter layer(&backdrop_);
        under.backdrop->paintBackdrop(layer, QRect(under.offset, size()));
        backdropKey_ = key;
    }
    painter.drawPixmap(0, 0, backdrop_);
}

void PowerFlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (holdsBackdrop()) paintUnder(painter);
    const double padding = PowerFlowDiagram::horizontalPadding;
    const double time = timeline_.time();
    const CanvasSize size{width() - 2 * padding, static_cast<double>(height())};
    const bool still = reduceMotion();
    // The time is left out of the key, as it changes from frame to frame; a scene with the same
    // key only has its time set. `still` is in it because the scene is made differently under
    // reduced motion.
    const auto key = std::make_tuple(diagramRevision_, size.width, size.height, still);
    if (sceneKey_ != key) {
        scene_ = PowerFlowScene::make(diagram_, size, time, still);
        sceneKey_ = key;
    } else {
        scene_.setTime(time);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(padding, 0);
    // After the translation the view's left edge lies at -padding. With a width of 340 and a
    // padding of 20 the canvas runs from 0 to 300 and the bounds from -20 to 320, so a glow may
    // reach into the padding without being cut.
    layers_.paint(painter, QRectF(-padding, 0, width(), height()), scene_, textCache_, appearanceOf(*this),
                  diagram_.textMultiplier(), time);
}

}  // namespace pelmox
