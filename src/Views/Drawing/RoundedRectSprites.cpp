#include "Views/Drawing/RoundedRectSprites.h"

#include <cmath>

#include <QPainter>

namespace pelmox {
namespace {

// Pictures kept at most; a drawing needing more starts over. Three boxes whose glows breathe
// through about 11 opacities and two thin outlines through about 51 take some 140.
constexpr std::size_t maximumKept = 160;

void drawRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(pen.style() == Qt::NoPen ? QBrush(color) : QBrush());
    painter.drawRoundedRect(rect, radius, radius);
}

// The room a picture leaves around the shape's device pixels on each side: one pixel for the
// edge's smoothing, and half an outline's width.
double reachOf(const QPen& devicePen) {
    return devicePen.style() == Qt::NoPen ? 1 : 1 + std::ceil(devicePen.widthF() / 2);
}

}  // namespace

void RoundedRectSprites::fill(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    draw(painter, rect, radius, color, Qt::NoPen);
}

void RoundedRectSprites::stroke(QPainter& painter, const QRectF& rect, double radius, const QPen& pen) {
    if (pen.style() == Qt::NoPen) return;
    draw(painter, rect, radius, pen.color(), pen);
}

void RoundedRectSprites::draw(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                              const QPen& pen) {
    if (color.alpha() == 0) return;
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (color.alpha() == 255 || device.type() > QTransform::TxScale || scale != device.m22() || scale <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        drawRounded(painter, rect, radius, color, pen);
        painter.restore();
        return;
    }
    // An outline wider than a device pixel covers each pixel once: kept opaque and laid on at the
    // colour's opacity. A thinner one takes Qt's thin-line stroker, which blends a pixel where two
    // pieces of the outline meet twice: kept at its own opacity, as a fill is, where blending
    // twice comes out the same.
    // The colour kept is the 8-bit one, so that opacities rounding alike share a picture.
    QPen devicePen = pen;
    QColor kept = QColor::fromRgba(color.rgba());
    if (pen.style() != Qt::NoPen) {
        devicePen.setWidthF(pen.widthF() * scale);
        if (devicePen.widthF() > 1) kept.setAlpha(255);
        devicePen.setColor(kept);
    }
    const bool opaque = kept.alpha() == 255;
    // The picture covers the shape's device pixels and the reach around them; it starts on a
    // whole pixel, so the shape keeps its place within the pixel.
    const double reach = reachOf(devicePen);
    const QRectF mapped = device.mapRect(rect);
    const QPointF origin(std::floor(mapped.left() - reach), std::floor(mapped.top() - reach));
    const QImage& image = sprite({kept.rgba(), radius * scale, mapped.translated(-origin), devicePen});
    painter.save();
    painter.setWorldTransform(QTransform());
    // Qt's raster engine lays an image at opacity o with the 8-bit alpha ⌊⌊256·o⌋·255/256⌋: this
    // gives the colour's own 8-bit alpha.
    if (opaque) painter.setOpacity(painter.opacity() * (color.alpha() + 1) / 256.0);
    // Whole device pixels at scale one: nothing to smooth.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform toPainter = painter.deviceTransform().inverted();
    painter.drawImage(toPainter.mapRect(QRectF(origin, QSizeF(image.size()))), image);
    painter.restore();
}

const QImage& RoundedRectSprites::sprite(const Key& key) {
    for (const auto& kept : kept_) {
        if (kept.key == key) return kept.image;
    }
    if (kept_.size() >= maximumKept) kept_.clear();
    const double reach = reachOf(key.pen);
    QImage image(static_cast<int>(std::ceil(key.deviceRect.right() + reach)),
                 static_cast<int>(std::ceil(key.deviceRect.bottom() + reach)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawRounded(painter, key.deviceRect, key.radius, QColor::fromRgba(key.rgba), key.pen);
    }
    kept_.push_back({key, std::move(image)});
    return kept_.back().image;
}

}  // namespace pelmox
