/*
 * Paints the idle bar from a kept picture, redrawing through the style when a value the key holds
 * has changed; a hovered or dragged bar goes to QScrollBar.
 */
#include "Views/Shared/KeptScrollBar.h"

#include <utility>

#include <QPainter>
#include <QStyleOptionSlider>

#include "Views/Drawing/LayerBlur.h"

namespace pelmox {

KeptScrollBar::KeptScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KeptScrollBar::paintEvent(QPaintEvent* event) {
    if (underMouse() || isSliderDown()) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter painter(this);
    const qreal ratio = targetPixelRatio(painter);
    const Key key{size(),           ratio,          style(),         option.state,          option.palette.cacheKey(),
                  option.direction, option.minimum, option.maximum,  option.sliderPosition, option.sliderValue,
                  option.singleStep, option.pageStep, option.upsideDown};
    // On a miss the other picture is tried first: alternating between ratios 1 and 2 just swaps
    // the two. If neither fits, the older one, now in current_, is replaced. Default keys never
    // match, as their size is invalid.
    if (!(current_.key == key)) {
        std::swap(current_, other_);
        if (!(current_.key == key)) {
            // Device pixels: a 12 by 400 bar at ratio 2 needs 24 by 800.
            QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter layer(&image);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &layer, this);
            current_ = {key, image};
        }
    }
    // At the device's scale the picture is copied row by row, not blended span by span.
    painter.drawImage(QPointF(0, 0), current_.image);
}

}  // namespace pelmox
