#include "Views/Drawing/KeptLayer.h"

namespace pelmox {

QImage layerImage(const QRectF& area, qreal pixelRatio, const std::function<void(QPainter&)>& draw) {
    QImage image((area.size() * pixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    draw(painter);
    return image;
}

}  // namespace pelmox
