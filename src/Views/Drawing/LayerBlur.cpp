#include "Views/Drawing/LayerBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QPaintEngine>

#include "Platform/Values/NumericConversion.h"
#include "Views/Drawing/BandedDrawing.h"

namespace pelmox {
namespace {

// One box pass along each row of `width` × `height` pixels, `half` pixels each side, edges
// clamped. Rows are contiguous, `stride` pixels apart.
void boxPassRows(std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride, int half,
                 std::vector<std::uint32_t>& padded) {
    const int window = 2 * half + 1;
    // sum / window, rounded, as a multiplication.
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + window - 1) / window;
    padded.resize(static_cast<std::size_t>(width + 2 * half + 1));
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = pixels + y * stride;
        std::fill_n(padded.begin(), half, row[0]);
        std::copy_n(row, width, padded.begin() + half);
        std::fill_n(padded.begin() + half + width, half + 1, row[width - 1]);
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < window; ++i) {
            for (int c = 0; c < 4; ++c) sum[c] += (padded[i] >> (8 * c)) & 0xFF;
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                out |= static_cast<std::uint32_t>((sum[c] * reciprocal + (std::uint64_t{1} << 31)) >> 32)
                       << (8 * c);
            }
            row[x] = out;
            const std::uint32_t leaving = padded[x], entering = padded[x + window];
            for (int c = 0; c < 4; ++c) {
                sum[c] += ((entering >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
            }
        }
    }
}

// `from` (`height` rows of `width`, `fromStride` pixels apart) into `to` (`width` rows of
// `height`, `toStride` apart), in tiles that stay in the cache.
void transpose(const std::uint32_t* from, int width, int height, std::ptrdiff_t fromStride,
               std::uint32_t* to, std::ptrdiff_t toStride) {
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile) {
        for (int x0 = 0; x0 < width; x0 += tile) {
            for (int y = y0; y < std::min(y0 + tile, height); ++y) {
                for (int x = x0; x < std::min(x0 + tile, width); ++x) {
                    to[x * toStride + y] = from[y * fromStride + x];
                }
            }
        }
    }
}

}  // namespace

void blurImage(QImage& image, double radius) {
    if (!(radius > 0) || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double ideal = std::sqrt(12 * radius * radius / 3 + 1);
    const int half = std::max(1, clampedRoundedInteger<int>((ideal - 1) / 2, 1));
    const int width = image.width(), height = image.height();
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> padded;
    // Box passes along one axis commute with those along the other: three across the rows, then
    // three across the columns as the rows of the transposed image.
    for (int pass = 0; pass < 3; ++pass) boxPassRows(pixels, width, height, stride, half, padded);
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width) * height);
    transpose(pixels, width, height, stride, columns.data(), height);
    for (int pass = 0; pass < 3; ++pass) boxPassRows(columns.data(), height, width, height, half, padded);
    transpose(columns.data(), height, width, height, pixels, stride);
}

qreal targetPixelRatio(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

void paintBlurredLayer(QPainter& painter, const QRectF& bounds, double radius,
                       const std::function<void(QPainter&)>& draw, double pixelsPerRadius) {
    const double deviceScale = targetPixelRatio(painter);
    // A blur this wide has no detail finer than its radius: the layer needs only about
    // `pixelsPerRadius` pixels per radius, which keeps wide glows cheap at display rate.
    const double scale =
        radius > 0 ? std::min(deviceScale, pixelsPerRadius / radius) : deviceScale;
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
    blurImage(layer, radius * scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, QRectF(area.topLeft(), QSizeF(pixels) / scale), layer);
    painter.restore();
}

}  // namespace pelmox
