#pragma once

#include <algorithm>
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

// The largest difference of any channel (alpha included) between two images of one size.
inline int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
            }
        }
    }
    return largest;
}

}  // namespace pelmox::test
