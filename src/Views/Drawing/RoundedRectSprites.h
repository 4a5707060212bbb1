#pragma once

#include <cstddef>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRectF>

class QPainter;

namespace pelmox {

// Rounded rectangles filled or outlined in a translucent colour, laid on from a kept picture with
// one image blend, where Qt hands a translucent antialiased fill of many spans to its thread pool
// and waits for it, and strokes an outline's path anew every time. A picture is Qt's own fill or
// stroke over nothing, kept per shape, place within a device pixel and colour (its 8-bit opacity
// included), and laying it on blends it as drawing it would: the same pixels, and a drawing whose
// boxes breathe through a few opacities draws each of them once. An outline wider than a device
// pixel is kept once in its colour made opaque and laid on at the colour's opacity: the same
// pixels up to rounding. Opaque colours, and painters that rotate or shear, are drawn directly.
// Main thread only.
class RoundedRectSprites {
  public:
    void fill(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
    // The outline of `rect` in `pen`, a solid one.
    void stroke(QPainter& painter, const QRectF& rect, double radius, const QPen& pen);

    std::size_t keptCount() const { return kept_.size(); }

  private:
    struct Key {
        QRgb rgba = 0;      // the colour kept
        double radius = 0;  // device pixels
        QRectF deviceRect;  // the rectangle in device pixels, less its whole-pixel origin
        QPen pen = Qt::NoPen;  // an outline's, in device pixels and the colour kept; none for a fill
        bool operator==(const Key&) const = default;
    };
    struct Sprite {
        Key key;
        QImage image;
    };

    void draw(QPainter& painter, const QRectF& rect, double radius, const QColor& color, const QPen& pen);
    const QImage& sprite(const Key& key);

    std::vector<Sprite> kept_;
};

}  // namespace pelmox
