/*
 * Paints one tinted symbol from four stored values: name, tint, opacity and scale. Each change
 * stores its values and asks for a repaint, and paintEvent works out the box from the font's pixel
 * size. The entrance runs through the same path: animateInWhenShown arms it, the next show event
 * starts it, and each animation tick calls setAppearance.
 */
#include "Views/Shared/SetupSteps/StepSymbol.h"

#include <QEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {

StepSymbol::StepSymbol(std::string symbol, double size, Color tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setScaledFont(*this, {size});
}

void StepSymbol::setSymbol(std::string symbol, Color tint) {
    if (symbol == symbol_ && tint == tint_) return;
    symbol_ = std::move(symbol);
    tint_ = std::move(tint);
    update();
}

void StepSymbol::setAppearance(double opacity, double scale) {
    // Only the opacity is clamped; the scale may go above 1, which the entrance's overshoot relies
    // on.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    scale_ = scale;
    update();
}

// Call this before the widget is shown: the symbol turns invisible at once, and only a later show
// event brings it back.
void StepSymbol::animateInWhenShown() {
    animateIn_ = true;
    setAppearance(0, 0.92);
}

void StepSymbol::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and do not start the entrance. Clearing the flag below keeps later shows from
    // replaying it.
    if (!animateIn_ || event->spontaneous()) return;
    animateIn_ = false;
    if (reduceMotionOf(*this)) {
        setAppearance(1, 1);
        return;
    }
    // A spring of response 0.5 s that settles with a slight overshoot of the scale.
    auto* spring = new QVariantAnimation(this);
    spring->setStartValue(0.0);
    spring->setEndValue(1.0);
    spring->setDuration(500);
    spring->setEasingCurve(QEasingCurve::OutBack);
    connect(spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // OutBack rises past 1 before settling: at t = 1.1 the opacity is held at 1 while the
        // scale is 0.92 + 0.088 = 1.008.
        setAppearance(std::min(1.0, t), 0.92 + 0.08 * t);
    });
    spring->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize StepSymbol::sizeHint() const {
    // The hint leaves out scale_, so the entrance never moves neighbouring widgets.
    const int side = font().pixelSize();
    return {side, side};
}

QSize StepSymbol::minimumSizeHint() const { return sizeHint(); }

void StepSymbol::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = font().pixelSize() * scale_;
    const QPointF centre = QRectF(rect()).center();
    const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
    drawSymbol(painter, symbol_, box, resolvedColor(tint_, appearanceOf(*this), opacity_));
}

void StepSymbol::changeEvent(QEvent* event) {
    // The font carries the symbol's size, so a font change alters the size hint and the layout
    // must ask again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
