#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
// Rows whose bytes agree are skipped whole: comparisons of mostly equal pictures stay quick.
inline int largestChannelDifference(const QImage& a, const QImage& b) {
    // A 32-bit format's words are what pixel() gives; others are compared as ARGB32.
    const bool raw = a.format() == b.format() && a.depth() == 32 && a.format() != QImage::Format_RGB32;
    const QImage p = raw ? a : a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = raw ? b : b.convertToFormat(QImage::Format_ARGB32);
    const auto rowBytes = static_cast<std::size_t>(p.width()) * sizeof(QRgb);
    int largest = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* rowP = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* rowQ = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        if (std::memcmp(rowP, rowQ, rowBytes) == 0) continue;
        for (int x = 0; x < p.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((rowP[x] >> shift) & 0xff) - int((rowQ[x] >> shift) & 0xff)));
            }
        }
    }
    return largest;
}

}  // namespace pelmox::test
