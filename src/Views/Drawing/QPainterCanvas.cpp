#include "Views/Drawing/QPainterCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "Views/Drawing/ColumnRaster.h"
#include "Views/Drawing/SegmentStroke.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/SymbolIcon.h"

namespace pelmox {
namespace {

// QPainter's arcs: 1/16 degree, positive spans counterclockwise on screen.
int sixteenths(double degrees) { return static_cast<int>(std::lround(degrees * 16)); }

// The signed sweep from `start` to `end` turning in the given direction, within one turn.
double sweep(double startDeg, double endDeg, bool clockwise) {
    const double counterclockwise = std::fmod(std::fmod(endDeg - startDeg, 360) + 360, 360);
    if (!clockwise) return counterclockwise;
    return counterclockwise == 0 ? 0 : counterclockwise - 360;
}

void append(QPainterPath& qpath, const CanvasPath::Element& element) {
    const QPointF to(element.to.x, element.to.y);
    switch (element.verb) {
        case CanvasPath::Verb::move:
            qpath.moveTo(to);
            break;
        case CanvasPath::Verb::line:
            qpath.lineTo(to);
            break;
        case CanvasPath::Verb::cubic:
            qpath.cubicTo(QPointF(element.control1.x, element.control1.y),
                          QPointF(element.control2.x, element.control2.y), to);
            break;
        case CanvasPath::Verb::close:
            qpath.closeSubpath();
            break;
    }
}

}  // namespace

QPainterPath toQPainterPath(const CanvasPath& path) {
    QPainterPath qpath;
    qpath.setFillRule(Qt::WindingFill);
    for (const auto& element : path.elements()) append(qpath, element);
    return qpath;
}

namespace {

// `path` in Qt's form as consecutive groups of a few subpaths each.
std::vector<QPainterPath> subpathBatches(const CanvasPath& path) {
    constexpr int kSubpathsPerBatch = 32;
    std::vector<QPainterPath> batches;
    int subpaths = 0;
    for (const auto& element : path.elements()) {
        if (batches.empty() || (element.verb == CanvasPath::Verb::move && ++subpaths > kSubpathsPerBatch)) {
            batches.emplace_back().setFillRule(Qt::WindingFill);
            subpaths = 1;
        }
        append(batches.back(), element);
    }
    return batches;
}

}  // namespace

int fontPixelSize(double points) {
    return std::max(1, clampedRoundedInteger<int>(points, 1));
}

QFont canvasQFont(const CanvasFont& font) {
    QFont qfont = QGuiApplication::font();
    qfont.setPixelSize(fontPixelSize(font.pixelSize));
    // Qt's weights use the same numbers as FontWeight.
    const int weight = std::clamp(static_cast<int>(font.weight), 1, 1000);
    qfont.setWeight(static_cast<QFont::Weight>(font.bold ? std::max(weight, 700) : weight));
    if (font.tracking != 0) qfont.setLetterSpacing(QFont::AbsoluteSpacing, font.tracking);
    return qfont;
}

QFont QtTextMeasure::qfont(const CanvasFont& font) const {
    if (!base_) return canvasQFont(font);
    QFont sized = *base_;
    sized.setPixelSize(fontPixelSize(font.pixelSize));
    return sized;
}

double QtTextMeasure::textWidth(std::string_view text, const CanvasFont& font) const {
    return QFontMetricsF(qfont(font)).horizontalAdvance(qtext(text));
}

CanvasFontMetrics QtTextMeasure::fontMetrics(const CanvasFont& font) const {
    const QFontMetricsF metrics(qfont(font));
    return {metrics.ascent(), metrics.descent(), metrics.capHeight()};
}

QPainterCanvas::QPainterCanvas(QPainter& painter, Appearance appearance)
    : painter_(painter), appearance_(appearance) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void QPainterCanvas::setImage(std::string name, QImage image) {
    images_[std::move(name)] = std::move(image);
}

double QPainterCanvas::textWidth(std::string_view text, const CanvasFont& font) const {
    return measure_.textWidth(text, font);
}

CanvasFontMetrics QPainterCanvas::fontMetrics(const CanvasFont& font) const {
    return measure_.fontMetrics(font);
}

QPen QPainterCanvas::strokePen(const StrokeStyle& style, Appearance appearance) {
    QPen pen(resolvedColor(style.color, appearance, style.opacity));
    pen.setWidthF(style.width);
    pen.setCapStyle(style.cap == LineCap::round ? Qt::RoundCap : Qt::FlatCap);
    // A miter longer than the limit is bevelled (Qt's plain miter join would cut it off instead).
    pen.setJoinStyle(style.join == LineJoin::round ? Qt::RoundJoin : Qt::SvgMiterJoin);
    pen.setMiterLimit(style.miterLimit);
    if (style.dash && style.width > 0) {
        // Qt's dash lengths are in pen widths.
        pen.setDashPattern({style.dash->on / style.width, style.dash->off / style.width});
        pen.setDashOffset(0);
    }
    return pen;
}

void QPainterCanvas::applyStroke(const StrokeStyle& style) {
    painter_.setPen(strokePen(style, appearance_));
    painter_.setBrush(Qt::NoBrush);
}

void QPainterCanvas::strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg,
                               bool clockwise, const StrokeStyle& style) {
    applyStroke(style);
    const QRectF box(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
    painter_.drawArc(box, sixteenths(startDeg), sixteenths(sweep(startDeg, endDeg, clockwise)));
}

void QPainterCanvas::strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) {
    applyStroke(style);
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void QPainterCanvas::strokeRoundedRect(CanvasRect rect, double cornerRadius,
                                       const StrokeStyle& style) {
    applyStroke(style);
    painter_.drawRoundedRect(QRectF(rect.x, rect.y, rect.width, rect.height), cornerRadius,
                             cornerRadius);
}

void QPainterCanvas::drawText(std::string_view text, CanvasPoint baselineOrigin,
                              const CanvasFont& font, const Color& color) {
    painter_.setFont(canvasQFont(font));
    painter_.setPen(resolvedColor(color, appearance_));
    painter_.drawText(QPointF(baselineOrigin.x, baselineOrigin.y), qtext(text));
}

void QPainterCanvas::drawImage(std::string_view name, CanvasRect rect) {
    const auto found = images_.find(name);
    if (found == images_.end() || found->second.isNull()) return;
    painter_.drawImage(QRectF(rect.x, rect.y, rect.width, rect.height), found->second);
}

void QPainterCanvas::strokePath(const CanvasPath& path, const StrokeStyle& style) {
    applyStroke(style);
    const QPen pen = painter_.pen();
    if (strokeAsSegments(painter_, path, pen)) return;
    const QPainterPath qpath = toQPainterPath(path);
    if (pen.color().alpha() < 255) {
        // Miters reach at most half the limit times the width past the path.
        const double reach = pen.widthF() / 2 * std::max(1.0, pen.miterLimit()) + 1;
        QPen opaque = pen;
        QColor color = pen.color();
        color.setAlpha(255);
        opaque.setColor(color);
        // Opaque in the layer, a few subpaths at a time: Qt's antialiased fill walks a pixel
        // row's list of cells for every new cell, so many subpaths crossing one row (the
        // diagonals of many hatched gaps) cost the square of their crossings as one outline.
        const auto paint = [&](QPainter& layer) {
            layer.setPen(opaque);
            layer.setBrush(Qt::NoBrush);
            for (const auto& batch : subpathBatches(path)) layer.drawPath(batch);
        };
        const std::vector<QPainterPath> paths{qpath};
        const LayerShape shape{paths, opaque, color};
        if (paintThroughLayer({qpath.controlPointRect().adjusted(-reach, -reach, reach, reach)}, pen.color().alphaF(),
                              paint, kept_ != nullptr ? &shape : nullptr)) {
            return;
        }
    }
    painter_.drawPath(qpath);
}

void QPainterCanvas::fillPath(const CanvasPath& path, const Color& color, double opacity) {
    const QColor fill = resolvedColor(color, appearance_, opacity);
    if (fillByColumns({&path}, fill)) return;
    const QPainterPath qpath = toQPainterPath(path);
    if (fill.alpha() == 255 || !fillThroughLayer({qpath}, fill)) painter_.fillPath(qpath, fill);
}

void QPainterCanvas::fillPieces(const std::vector<CanvasPath>& pieces, const Color& color,
                                double opacity) {
    const QColor fill = resolvedColor(color, appearance_, opacity);
    std::vector<const CanvasPath*> paths;
    paths.reserve(pieces.size());
    for (const auto& piece : pieces) paths.push_back(&piece);
    if (fillByColumns(paths, fill)) return;
    std::vector<QPainterPath> qpieces;
    qpieces.reserve(pieces.size());
    for (const auto& piece : pieces) qpieces.push_back(toQPainterPath(piece));
    if (fill.alpha() < 255 && fillThroughLayer(qpieces, fill)) return;
    // Pieces that share no pixel blend as the whole would.
    for (const auto& piece : qpieces) painter_.fillPath(piece, fill);
}

// Long outlines (a chart's bands) cost Qt's rasteriser far more than their pixels; small ones
// it fills as fast.
bool QPainterCanvas::fillByColumns(const std::vector<const CanvasPath*>& paths, const QColor& color) {
    constexpr std::size_t kMinimumElements = 64;
    constexpr double kFlatness = 0.25;  // device pixels
    std::size_t elements = 0;
    for (const auto* path : paths) elements += path->elements().size();
    if (elements < kMinimumElements || !paintsByColumns(painter_)) return false;
    const QTransform device = painter_.deviceTransform();
    // Every piece's subpaths in one list, kept between fills: a band of many pieces would otherwise
    // cost a few allocations a piece.
    thread_local FlatPath flat;
    flat.points.clear();
    flat.subpaths.clear();
    for (const auto* path : paths) appendFlattened(flat, *path, kFlatness / device.m11());
    QRectF area;
    for (const auto& subpath : flat.subpaths) {
        if (subpath.count < 3) continue;
        QPointF topLeft(qInf(), qInf());
        QPointF bottomRight(-qInf(), -qInf());
        for (auto* point = flat.begin(subpath); point != flat.end(subpath); ++point) {
            *point = mappedByScale(device, *point);
            topLeft = {std::min(topLeft.x(), point->x()), std::min(topLeft.y(), point->y())};
            bottomRight = {std::max(bottomRight.x(), point->x()), std::max(bottomRight.y(), point->y())};
        }
        area = area.united(QRectF(topLeft, bottomRight));
    }
    const auto bounds = columnRasterBounds(painter_, area.adjusted(-1, -1, 1, 1));
    if (!bounds) return false;
    if (bounds->isEmpty()) return true;
    ColumnRaster& raster = sharedColumnRaster();
    raster.begin(*bounds);
    for (const auto& subpath : flat.subpaths) {
        if (subpath.count >= 3) raster.addPolygon(flat.begin(subpath), subpath.count);
    }
    raster.paint(painter_, color);
    return true;
}

// Pieces are rasterised one by one: Qt's rasteriser starts over with a larger cell pool whenever
// an outline outgrows it, which makes one long outline cost many times its pieces.
bool QPainterCanvas::fillThroughLayer(const std::vector<QPainterPath>& pieces, const QColor& color) {
    std::vector<QRectF> bounds;
    bounds.reserve(pieces.size());
    for (const auto& piece : pieces) bounds.push_back(piece.controlPointRect());
    QColor opaque = color;
    opaque.setAlpha(255);
    const QPen noPen(Qt::NoPen);
    const LayerShape shape{pieces, noPen, opaque};
    return paintThroughLayer(
        bounds, color.alphaF(), [&](QPainter& layer) {
            for (const auto& piece : pieces) layer.fillPath(piece, opaque);
        },
        kept_ != nullptr ? &shape : nullptr);
}

// Qt's raster engine hands a translucent blend of many spans (a tall area) to its thread pool
// and waits for it: the hand-offs cost many times the blend itself. Opaque fills and image
// blends stay on this thread, so what `paint` paints opaque within `bounds` is painted into a
// scratch layer of device pixels and laid on with `alpha` under this painter's clip: the same
// pixels, up to rounding. Only the columns of `bounds` are cleared and laid on, each stretch of
// overlapping ones once, so a long thin area costs its own pixels, not its bounding box's.
bool QPainterCanvas::paintThroughLayer(const std::vector<QRectF>& bounds, double alpha,
                                       const std::function<void(QPainter&)>& paint, const LayerShape* shape) {
    // Qt hands a blend of 96 spans or more to its pool; an antialiased shape gives about three
    // a row and more where it curves, so a halo 30 rows high already goes. Below this many rows
    // the blend stays small enough for Qt to do it inline.
    constexpr int kMinimumRows = 16;
    constexpr int kMaximumSide = 8192;
    const QTransform device = painter_.deviceTransform();
    if (device.type() > QTransform::TxScale) return false;
    const QRectF clip = painter_.hasClipping() ? painter_.clipBoundingRect() : QRectF();
    std::vector<QRect> areas;
    for (const auto& rect : bounds) {
        const QRect area = device.mapRect(clip.isNull() ? rect : rect.intersected(clip)).toAlignedRect();
        if (!area.isEmpty()) areas.push_back(area);
    }
    if (areas.empty()) return true;
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    // Stretches that share a column become one, so no pixel is laid on twice.
    std::vector<QRect> stretches{areas.front()};
    for (const auto& area : areas) {
        if (area.left() <= stretches.back().right()) {
            stretches.back() = stretches.back().united(area);
        } else {
            stretches.push_back(area);
        }
    }
    QRect whole;
    for (const auto& stretch : stretches) whole = whole.united(stretch);
    if (whole.height() < kMinimumRows || whole.width() > kMaximumSide || whole.height() > kMaximumSide) return false;
    KeptThroughLayers::Entry* kept = nullptr;
    if (shape != nullptr) {
        auto& entries = kept_->entries_;
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const KeptThroughLayers::Entry& entry) {
            return entry.whole == whole && entry.device == device && entry.clip == clip &&
                   entry.hints == painter_.renderHints() && entry.pen == shape->pen && entry.color == shape->color &&
                   entry.paths == shape->paths;
        });
        if (found != entries.end()) kept = &*found;
    }
    if (kept == nullptr) {
        QImage& layer = *layer_;
        if (layer.width() < whole.width() || layer.height() < whole.height()) {
            layer = QImage(std::max(layer.width(), whole.width()), std::max(layer.height(), whole.height()),
                           QImage::Format_ARGB32_Premultiplied);
        }
        for (const auto& stretch : stretches) {
            for (int y = stretch.top(); y <= stretch.bottom(); ++y) {
                std::fill_n(reinterpret_cast<QRgb*>(layer.scanLine(y - whole.top())) + (stretch.left() - whole.left()),
                            stretch.width(), 0);
            }
        }
        {
            QPainter painter(&layer);
            painter.setRenderHints(painter_.renderHints());
            painter.setTransform(device * QTransform::fromTranslate(-whole.x(), -whole.y()));
            paint(painter);
        }
        if (shape != nullptr) {
            // A few shapes a frame are kept; a drawing with more starts over.
            constexpr std::size_t kKeptShapes = 16;
            auto& entries = kept_->entries_;
            if (entries.size() >= kKeptShapes) entries.clear();
            entries.push_back({shape->paths, shape->pen, shape->color, device, clip, painter_.renderHints(), whole,
                               layer.copy(0, 0, whole.width(), whole.height())});
        }
    }
    const QImage& layer = kept != nullptr ? kept->image : *layer_;
    painter_.save();
    painter_.setWorldTransform(QTransform());
    // Whole device pixels at scale one: nothing to smooth, and Qt's plain image blend.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setOpacity(painter_.opacity() * alpha);
    const QTransform toPainter = painter_.deviceTransform().inverted();
    for (const auto& stretch : stretches) {
        painter_.drawImage(toPainter.mapRect(QRectF(stretch)), layer, QRectF(stretch.translated(-whole.topLeft())));
    }
    painter_.restore();
    return true;
}

namespace {

// A picture drawReusable keeps.
struct ReusablePicture {
    std::string key;
    QSize pixels;
    double scaleX = 1;
    double scaleY = 1;
    Appearance appearance = Appearance::light;
    QImage image;
};

// A few charts, light and dark, at a size or two each, and the hero's bodies, monitors, docks
// and device symbols.
constexpr std::size_t kKeptPictures = 48;

// Most recently drawn last. Per thread, as the painters that use them.
std::vector<ReusablePicture>& keptPictures() {
    thread_local std::vector<ReusablePicture> kept;
    return kept;
}

}  // namespace

namespace {

// Lays the picture kept under `key` with its top-left at the device pixel `origin`; on a miss
// `draw` first draws it on a canvas of `pixels` whose painter maps as `transform` does.
void layKeptPicture(QPainter& target, Appearance appearance, std::string key, QSize pixels, QPointF origin,
                    const QTransform& transform, const std::function<void(Canvas&)>& draw) {
    auto& kept = keptPictures();
    auto found = std::find_if(kept.begin(), kept.end(), [&](const ReusablePicture& picture) {
        return picture.key == key && picture.pixels == pixels && picture.scaleX == transform.m11() &&
               picture.scaleY == transform.m22() && picture.appearance == appearance;
    });
    if (found == kept.end()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(target.renderHints());
            painter.setTransform(transform);
            QPainterCanvas canvas(painter, appearance);
            draw(canvas);
        }
        if (kept.size() >= kKeptPictures) kept.erase(kept.begin());
        kept.push_back({std::move(key), pixels, transform.m11(), transform.m22(), appearance, std::move(image)});
    } else {
        std::rotate(found, found + 1, kept.end());
    }
    const QImage& image = kept.back().image;
    target.save();
    target.setWorldTransform(QTransform());
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF area = target.deviceTransform().inverted().mapRect(QRectF(origin, QSizeF(pixels)));
    target.drawImage(area, image);
    target.restore();
}

}  // namespace

// Pictures are told apart by where their corner falls within a device pixel, to an eighth of one.
void QPainterCanvas::drawReusableAt(std::string_view key, CanvasRect area, const std::function<void(Canvas&)>& draw) {
    constexpr int kMaximumSide = 8192;
    constexpr double kPhaseSteps = 8;
    const QTransform device = painter_.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) {
        draw(*this);
        return;
    }
    const QPointF corner = device.map(QPointF(area.x, area.y));
    const QPoint origin(static_cast<int>(std::floor(corner.x())), static_cast<int>(std::floor(corner.y())));
    const int phaseX = static_cast<int>(std::lround((corner.x() - origin.x()) * kPhaseSteps));
    const int phaseY = static_cast<int>(std::lround((corner.y() - origin.y()) * kPhaseSteps));
    const QSize pixels(static_cast<int>(std::ceil(area.width * device.m11() + phaseX / kPhaseSteps)) + 1,
                       static_cast<int>(std::ceil(area.height * device.m22() + phaseY / kPhaseSteps)) + 1);
    if (pixels.width() > kMaximumSide || pixels.height() > kMaximumSide || area.width <= 0 || area.height <= 0) {
        draw(*this);
        return;
    }
    std::string fullKey(key);
    fullKey += '@' + std::to_string(phaseX) + ',' + std::to_string(phaseY);
    // The area's corner at its phase within the picture's first pixel.
    const QPointF shift(phaseX / kPhaseSteps - corner.x(), phaseY / kPhaseSteps - corner.y());
    layKeptPicture(painter_, appearance_, std::move(fullKey), pixels, origin,
                   device * QTransform::fromTranslate(shift.x(), shift.y()), draw);
}

void QPainterCanvas::drawReusable(std::string_view key, CanvasSize size, const std::function<void(Canvas&)>& draw) {
    constexpr int kMaximumSide = 8192;
    const QTransform device = painter_.deviceTransform();
    const QPointF origin = device.map(QPointF(0, 0));
    const QSize pixels(static_cast<int>(std::ceil(size.width * device.m11() - 1e-9)),
                       static_cast<int>(std::ceil(size.height * device.m22() - 1e-9)));
    const bool onWholePixels = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0 &&
                               origin.x() == std::round(origin.x()) && origin.y() == std::round(origin.y());
    if (!onWholePixels || pixels.isEmpty() || pixels.width() > kMaximumSide || pixels.height() > kMaximumSide) {
        draw(*this);
        return;
    }
    layKeptPicture(painter_, appearance_, std::string(key), pixels, origin,
                   QTransform::fromScale(device.m11(), device.m22()), draw);
}

void QPainterCanvas::fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) {
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(gradient.stops.size()));
    for (const auto& stop : gradient.stops) {
        stops.append({std::clamp(stop.location, 0.0, 1.0), resolvedColor(stop.color, appearance_, stop.opacity)});
    }
    const QPointF start(gradient.start.x, gradient.start.y);
    if (gradient.kind == CanvasGradient::Kind::radial) {
        // Qt's focal radius is the start radius.
        QRadialGradient radial(start, gradient.endRadius, start, gradient.startRadius);
        radial.setStops(stops);
        painter_.fillPath(toQPainterPath(path), QBrush(radial));
        return;
    }
    QLinearGradient linear(start, QPointF(gradient.end.x, gradient.end.y));
    linear.setStops(stops);
    painter_.fillPath(toQPainterPath(path), QBrush(linear));
}

void QPainterCanvas::drawSymbol(std::string_view name, CanvasRect rect, const Color& color,
                                double opacity) {
    pelmox::drawSymbol(painter_, name, QRectF(rect.x, rect.y, rect.width, rect.height),
                       resolvedColor(color, appearance_, opacity));
}

void QPainterCanvas::saveState() { painter_.save(); }

void QPainterCanvas::restoreState() { painter_.restore(); }

void QPainterCanvas::clipToRect(CanvasRect rect) {
    painter_.setClipRect(QRectF(rect.x, rect.y, rect.width, rect.height),
                         painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void QPainterCanvas::clipToPath(const CanvasPath& path) {
    painter_.setClipPath(toQPainterPath(path), painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

}  // namespace pelmox
