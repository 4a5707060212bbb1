#pragma once

#include <cstdlib>

#include <QColor>
#include <QImage>

namespace pelmox::test {

// Whether some pixel of `image` lies within `tolerance` of `color` in each of red, green and
// blue.
inline bool containsColor(const QImage& image, const QColor& color, int tolerance = 8) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < tolerance &&
                std::abs(pixel.green() - color.green()) < tolerance &&
                std::abs(pixel.blue() - color.blue()) < tolerance) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace pelmox::test
