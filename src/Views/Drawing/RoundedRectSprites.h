#pragma once

#include <cstddef>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace pelmox {

// Rounded rectangles filled in a translucent colour, drawn as a kept picture of the fill laid on
// with one image blend, where Qt hands a translucent antialiased fill of many spans to its thread
// pool and waits for it. The same pixels: the picture is Qt's own fill over nothing, and laying
// it on blends it as the fill would. A picture is kept per shape, place within a device pixel and
// colour (its 8-bit opacity included), so a drawing whose boxes breathe through a few opacities
// draws each of them once. Opaque colours, and painters that rotate or shear, are filled
// directly. Main thread only.
class RoundedRectSprites {
  public:
    void fill(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

    std::size_t keptCount() const { return kept_.size(); }

  private:
    struct Key {
        QRectF deviceRect;  // the rectangle in device pixels, less its whole-pixel origin
        double radius = 0;  // device pixels
        QRgb rgba = 0;
        bool operator==(const Key&) const = default;
    };
    struct Sprite {
        Key key;
        QImage image;
    };

    const QImage& sprite(const Key& key);

    std::vector<Sprite> kept_;
};

}  // namespace pelmox
