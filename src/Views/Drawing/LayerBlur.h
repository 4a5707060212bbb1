#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace pelmox {

// Blurs a premultiplied ARGB32 image in place, approximating a Gaussian of deviation `radius`
// pixels by three box passes each way.
void blurImage(QImage& image, double radius);

// Pixels per point of what `painter` draws into. While a widget renders into another device
// (QWidget::render, as the gallery does), painter.device() is the widget, not that device.
qreal targetPixelRatio(const QPainter& painter);

// Pixels per blur radius below which a blurred layer is not drawn coarser than the device.
inline constexpr double minimumBlurPixels = 2.5;

// Paints what `draw` draws into a separate layer covering `bounds` (in the painter's
// coordinates, before its transform's scale), blurred by `radius` points, onto `painter`. The
// layer has the device's resolution, or less for a wide blur (`pixelsPerRadius`, at least
// minimumBlurPixels by default; a faint glow that redraws at display rate may ask for fewer).
void paintBlurredLayer(QPainter& painter, const QRectF& bounds, double radius,
                       const std::function<void(QPainter&)>& draw,
                       double pixelsPerRadius = minimumBlurPixels);

}  // namespace pelmox
