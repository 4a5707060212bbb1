/*
 * Turns the mark's artwork into a tinted image for the menu bar. The artwork is loaded from the
 * compiled-in resources, cut to the box of its visible pixels, scaled to the wanted height and
 * then flooded with one colour through its own alpha.
 */
#include "MenuBar/PelmoxMark.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Platform/Values/NumericConversion.h"

// Outside any namespace, as Qt's resource initialisers must be.
static void initialisePelmoxResources() { Q_INIT_RESOURCE(pelmox_ui_assets); }

namespace pelmox {

QImage loadPelmoxMarkAsset() {
    // Must come before the path below is opened, since the resources of a static library may
    // otherwise stay unregistered.
    initialisePelmoxResources();
    return QImage(QStringLiteral(":/PelmoxMark.png"));
}

std::optional<QRect> alphaBoundingBox(const QImage& image) {
    if (image.width() < 1 || image.height() < 1) return std::nullopt;
    // A fixed byte order puts alpha in the fourth byte of each pixel, whatever format the image
    // came in.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // The bounds start inside out, so the first counted pixel sets all four; a right edge still at
    // -1 means none was found.
    int left = rgba.width(), right = -1, top = rgba.height(), bottom = -1;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            if (row[4 * x + 3] <= opaqueAlphaThreshold) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    // Both corners are included: left 2 and right 5 make a width of 4.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage makePelmoxMark(const QImage& asset, double height, const QColor& color) {
    if (asset.isNull()) return {};
    const QImage cropped = asset.copy(alphaBoundingBox(asset).value_or(asset.rect()));
    const double h = std::max(height, 1.0);
    // The width is rounded up to whole points: a 48 by 64 crop at height 18 gives 13.5, so 14
    // points or 28 pixels.
    const double w = std::max(std::ceil(h * cropped.width() / cropped.height()), 1.0);
    const int pixelWidth = 2 * clampedTruncatedInteger<int>(w);
    // The height is cut to whole points before doubling: 18.6 gives 36 pixels.
    const int pixelHeight = 2 * clampedTruncatedInteger<int>(h);
    QImage mark(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, pixelWidth, pixelHeight), cropped);
        // Keeps the mark's coverage and replaces its colours by the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mark.rect(), color);
    }
    // Set only after painting, so that the coordinates above are pixels.
    mark.setDevicePixelRatio(2);
    return mark;
}

}  // namespace pelmox
