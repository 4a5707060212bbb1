#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QRect>

namespace pelmox {

// The product mark beside the wattage in the menu bar. Only the artwork's alpha channel counts:
// the mark is cropped to its opaque pixels and tinted with the text colour.

// Alpha at or below this (of 255) counts as transparent.
inline constexpr int opaqueAlphaThreshold = 10;

// The artwork, the resource ":/PelmoxMark.png"; a null image when it is missing or unreadable.
QImage loadPelmoxMarkAsset();

// The rectangle covering exactly the pixels whose alpha is above the threshold, in the image's
// own coordinates (top row first, as QImage::copy takes them); none for an empty image or one
// without such a pixel.
std::optional<QRect> alphaBoundingBox(const QImage& image);

// `asset` cropped to its opaque pixels (uncropped when none counts), scaled to `height` points
// (at least 1) with its aspect kept, at 2 pixels per point, its colours replaced by `color`. The
// result's device pixel ratio is 2, so its size in points is its deviceIndependentSize(). A null
// image for a null asset.
QImage makePelmoxMark(const QImage& asset, double height, const QColor& color);

}  // namespace pelmox
