/*
 * Draws a named symbol in a square whose side is the font's pixel size. The font alone decides the
 * size, so changing the symbol, tint or rotation only repaints.
 */
#include "Views/Shared/SymbolView.h"

#include <QEvent>
#include <QPainter>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"

namespace pelmox {

SymbolView::SymbolView(std::string name, const FontSpec& font, Color color, double opacity,
                       QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(std::move(color)), opacity_(opacity) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks and hovering pass through to the widget underneath, such as a row that holds the
    // symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setScaledFont(*this, font);
}

void SymbolView::setSymbol(std::string name, Color color, double opacity) {
    name_ = std::move(name);
    color_ = std::move(color);
    opacity_ = opacity;
    update();
}

void SymbolView::setRotation(double degrees) {
    if (degrees == rotation_) return;
    rotation_ = degrees;
    update();
}

QSize SymbolView::sizeHint() const {
    // pixelSize() is -1 for a font sized in points, so this widget's font has to be sized in
    // pixels.
    const int side = font().pixelSize();
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // The last call acts on the points first: centre to origin, turn, then back. In a 16 × 16 box
    // at 90 degrees, the right edge's middle (16, 8) moves to (8, 16), the bottom.
    painter.translate(box.center());
    painter.rotate(rotation_);
    painter.translate(-box.center());
    drawSymbol(painter, name_, box, resolvedColor(color_, appearanceOf(*this), opacity_));
}

void SymbolView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
