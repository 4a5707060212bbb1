/*
 * Draws a picture into an offscreen image once and copies it out, whole or part by part.
 */
#include "Views/Drawing/KeptLayer.h"

namespace pelmox {

QImage layerImage(const QRectF& area, qreal pixelRatio, const std::function<void(QPainter&)>& draw) {
    // At least one pixel each way, so an empty area still yields a paintable image.
    QImage image((area.size() * pixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    draw(painter);
    return image;
}

void drawKept(QPainter& painter, QPointF topLeft, const QImage& image, const QRegion& exposed) {
    if (exposed.rectCount() <= 1) {
        painter.drawImage(topLeft, image);
        return;
    }
    for (const QRect& part : exposed) {
        // Each part's clip is undone before the next, or disjoint parts would intersect to
        // nothing.
        painter.save();
        painter.setClipRect(part, Qt::IntersectClip);
        painter.drawImage(topLeft, image);
        painter.restore();
    }
}

}  // namespace pelmox
