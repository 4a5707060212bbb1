#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegion>

namespace pelmox {

// A transparent picture covering `area` (points) at `pixelRatio`, drawn by `draw` in the
// caller's points.
QImage layerImage(const QRectF& area, qreal pixelRatio, const std::function<void(QPainter&)>& draw);

// A picture a widget keeps between paints and only draws again when what it shows changes:
// blitting it spares the paint engine's many small span fills (each handed to Qt's thread pool)
// on every repaint. `Key` says what the picture shows. The pictures for the last two pixel
// ratios are kept, as a widget on screen that is also rendered elsewhere (a screenshot, the
// gallery) would otherwise draw its picture anew for each. Layers land on whole device pixels,
// so `area` should start on whole points.
// Draws `image` at `topLeft`, within `exposed` a rectangle at a time when that has many.
void drawKept(QPainter& painter, QPointF topLeft, const QImage& image, const QRegion& exposed);

template <typename Key>
class KeptLayer {
  public:
    // Draws the kept picture of `area`, after drawing it anew with `draw` if what it shows or
    // the device's pixel ratio changed. With the paint event's `exposed` region, a region of
    // many rectangles is copied one rectangle at a time: a picture clipped to such a region is
    // blended span by span instead of copied.
    void paint(QPainter& painter, const Key& key, const QRectF& area, qreal pixelRatio,
               const std::function<void(QPainter&)>& draw, const QRegion& exposed = QRegion()) {
        if (!current_.shows(key, area, pixelRatio)) {
            std::swap(current_, other_);
            if (!current_.shows(key, area, pixelRatio)) {
                current_.image = layerImage(area, pixelRatio, draw);
                current_.key.emplace(key);
                current_.area = area;
                current_.pixelRatio = pixelRatio;
            }
        }
        drawKept(painter, area.topLeft(), current_.image, exposed);
    }

  private:
    struct Picture {
        std::optional<Key> key;
        QRectF area;
        qreal pixelRatio = 0;
        QImage image;

        bool shows(const Key& wanted, const QRectF& wantedArea, qreal wantedRatio) const {
            return key && *key == wanted && area == wantedArea && pixelRatio == wantedRatio;
        }
    };
    Picture current_;
    Picture other_;
};

}  // namespace pelmox
