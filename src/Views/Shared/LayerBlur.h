#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace pelmox {

// Blurs a premultiplied ARGB32 image in place, approximating a Gaussian of deviation `radius`
// pixels by three box passes each way.
void blurImage(QImage& image, double radius);

// Paints what `draw` draws into a separate layer covering `bounds` (in the painter's
// coordinates, before its transform's scale), blurred by `radius` points, onto `painter`.
void paintBlurredLayer(QPainter& painter, const QRectF& bounds, double radius,
                       const std::function<void(QPainter&)>& draw);

}  // namespace pelmox
