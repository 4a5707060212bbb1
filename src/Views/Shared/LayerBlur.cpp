/*
 * Blurs a picture with three rounds of box averaging, which together come close to a Gaussian.
 * paintBlurredLayer() renders a drawing into an image with room around it, blurs that and paints
 * it back in the same place.
 */
#include "Views/Shared/LayerBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/NumericConversion.h"

namespace pelmox {
namespace {

// One box pass along a line of `count` pixels `stride` apart, edges clamped.
void boxPass(std::uint32_t* line, int count, int stride, int half, std::vector<std::uint32_t>& scratch) {
    // The line is overwritten as it goes, so the sums read from a copy. One pixel leaves and one
    // enters per step, which keeps the cost independent of `half`. With half 1, a channel of 0,
    // 90, 0 becomes 30, 30, 30.
    scratch.resize(count);
    for (int i = 0; i < count; ++i) scratch[i] = line[i * stride];
    const int window = 2 * half + 1;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto add = [&](std::uint32_t px, int sign) {
        for (int c = 0; c < 4; ++c) sum[c] += sign * ((px >> (8 * c)) & 0xFF);
    };
    auto at = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
    for (int i = -half; i <= half; ++i) add(at(i), 1);
    for (int i = 0; i < count; ++i) {
        std::uint32_t px = 0;
        for (int c = 0; c < 4; ++c) px |= ((sum[c] + window / 2) / window) << (8 * c);
        line[i * stride] = px;
        add(at(i - half), -1);
        add(at(i + half + 1), 1);
    }
}

}  // namespace

void blurImage(QImage& image, double radius) {
    if (!(radius > 0) || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w have variance 3(w² - 1)/12; setting that to radius² gives this width.
    // Radius 4 yields about 8.06, so 3.53 before rounding to `half`.
    const double ideal = std::sqrt(12 * radius * radius / 3 + 1);
    const int half = std::max(1, clampedRoundedInteger<int>((ideal - 1) / 2, 1));
    const int width = image.width(), height = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) boxPass(pixels + y * stride, width, 1, half, scratch);
        for (int x = 0; x < width; ++x) boxPass(pixels + x, height, stride, half, scratch);
    }
}

void paintBlurredLayer(QPainter& painter, const QRectF& bounds, double radius,
                       const std::function<void(QPainter&)>& draw) {
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Room for the blur to spread: bounds of 20 by 10 with radius 4 at scale 2 give an area of 44
    // by 34 and 88 by 68 pixels.
    const QRectF area = bounds.adjusted(-3 * radius, -3 * radius, 3 * radius, 3 * radius);
    const QSize pixels(clampedRoundedInteger<int>(std::ceil(area.width() * scale)),
                       clampedRoundedInteger<int>(std::ceil(area.height() * scale)));
    if (pixels.isEmpty()) return;
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(scale, scale);
        inner.translate(-area.topLeft());
        draw(inner);
    }
    // The blur counts in pixels, so the radius is scaled too. The ratio is set after drawing, as
    // the inner painter applied the scale itself.
    blurImage(layer, radius * scale);
    layer.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), layer);
}

}  // namespace pelmox
