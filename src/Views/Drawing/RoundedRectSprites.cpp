#include "Views/Drawing/RoundedRectSprites.h"

#include <cmath>

#include <QPainter>

namespace pelmox {
namespace {

// Pictures kept at most; a drawing needing more starts over.
constexpr std::size_t maximumKept = 32;

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

}  // namespace

void RoundedRectSprites::fill(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (color.alpha() == 255 || device.type() > QTransform::TxScale || scale != device.m22() || scale <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, rect, radius, color);
        painter.restore();
        return;
    }
    if (color.alpha() == 0) return;
    // The picture covers the shape's device pixels and one more on each side; it starts on a
    // whole pixel, so the shape keeps its place within the pixel.
    const QRectF mapped = device.mapRect(rect);
    const QPointF origin(std::floor(mapped.left() - 1), std::floor(mapped.top() - 1));
    const QImage& image = sprite({mapped.translated(-origin), radius * scale, color.rgba()});
    painter.save();
    painter.setWorldTransform(QTransform());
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
    QImage image(static_cast<int>(std::ceil(key.deviceRect.right() + 1)),
                 static_cast<int>(std::ceil(key.deviceRect.bottom() + 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, key.deviceRect, key.radius, QColor::fromRgba(key.rgba));
    }
    kept_.push_back({key, std::move(image)});
    return kept_.back().image;
}

}  // namespace pelmox
