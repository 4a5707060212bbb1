/*
 * Measures and paints one badge from a text, a style and a font. sizeHint wraps the measured text
 * in the style's padding, and paintEvent layers fill, hairline and text in that order. Setters
 * that can change the size also call updateGeometry; those that only change colours just repaint.
 */
#include "Views/Shared/StatusBadge.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

StatusBadge::StatusBadge(const QString& text, StatusBadgeStyle style, const FontSpec& font,
                         QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
    setScaledFont(*this, font);
}

void StatusBadge::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void StatusBadge::setBadgeStyle(StatusBadgeStyle style) {
    if (style == style_) return;
    style_ = std::move(style);
    // No updateGeometry: badgeSize is static and depends on the text's size alone, so a new style
    // never changes the badge's size.
    update();
}

Color StatusBadge::foreground() const {
    // Worked out on each call, so without a set foreground the text colour follows a later change
    // of fill.
    return foreground_ ? *foreground_ : badgeForeground(style_.fill);
}

void StatusBadge::setForeground(std::optional<Color> foreground) {
    foreground_ = std::move(foreground);
    update();
}

QSize StatusBadge::sizeHint() const {
    const QFontMetricsF metrics(font());
    const CanvasSize badge = StatusBadgeStyle::badgeSize(
        {metrics.horizontalAdvance(text_), metrics.height()});
    // Rounded up so that a fraction of a point never clips the text: a width of 41.2 becomes 42.
    return {static_cast<int>(std::ceil(badge.width)), static_cast<int>(std::ceil(badge.height))};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const double radius = StatusBadgeStyle::cornerRadius;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(fill, resolvedColor(style_.fill, appearance));
    if (style_.stroke) {
        const CanvasRect line = StatusBadgeStyle::strokeRect({double(width()), double(height())});
        // The pen straddles its path, so the path's radius is half a line less than the fill's and
        // the two corners stay concentric. With a radius of 5 and a line of 1 it would be 4.5.
        const double inner = radius - StatusBadgeStyle::strokeWidth / 2;
        painter.setPen(QPen(resolvedColor(*style_.stroke, appearance), StatusBadgeStyle::strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(line.x, line.y, line.width, line.height), inner, inner);
    }
    painter.setPen(resolvedColor(foreground(), appearance));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void StatusBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
