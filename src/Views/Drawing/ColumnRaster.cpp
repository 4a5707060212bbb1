#include "Views/Drawing/ColumnRaster.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTransform>

namespace pelmox {
namespace {

// Columns laid on with one image blend; their touched rows are blended as one rectangle. Each
// blend costs Qt a setup that narrower tiles repeat more often than they save in pixels.
constexpr int kTileColumns = 32;
// About what a blend's setup costs, in pixels blended.
constexpr int kBlendSetupPixels = 2048;
// Coverage is told apart in this many steps: finer than a colour's 255 levels, so a pixel's
// value is the one its exact coverage gives, or one level off where that lies within a hair of
// rounding the other way.
constexpr int kCoverageSteps = 1024;

// The ceiling of a value of at least 0 and below INT_MAX.
int ceilOf(double value) {
    const int truncated = static_cast<int>(value);
    return truncated < value ? truncated + 1 : truncated;
}

}  // namespace

void ColumnRaster::begin(QRect bounds) {
    bounds_ = bounds;
    origin_ = bounds.topLeft();
    width_ = bounds.width();
    rows_ = bounds.height() + 2;
    bottom_ = bounds.height();
    const auto cells = static_cast<std::size_t>(bounds.width()) * static_cast<std::size_t>(rows_);
    if (cells_.size() < cells) cells_.assign(cells, 0.0f);
    firstRow_.assign(static_cast<std::size_t>(bounds.width()), rows_);
    lastRow_.assign(static_cast<std::size_t>(bounds.width()), -1);
}

void ColumnRaster::addPolygon(const std::vector<QPointF>& points) { addPolygon(points.data(), points.size()); }

void ColumnRaster::addPolygon(const QPointF* points, std::size_t count) {
    if (count < 3) return;
    for (std::size_t i = 0; i + 1 < count; ++i) addEdge(points[i], points[i + 1]);
    addEdge(points[count - 1], points[0]);
}

// Above the bounds an edge only matters by how far it reaches across, below them not at all: the
// parts of it beyond the top or bottom are laid flat along that side, and each part is added on
// its own, since flattening one in the middle of a column would spread its share wrongly.
void ColumnRaster::addEdge(QPointF from, QPointF to) {
    const QPointF p0 = from - origin_;
    const QPointF p1 = to - origin_;
    if (!std::isfinite(p0.x() + p0.y() + p1.x() + p1.y())) return;
    const double bottom = bottom_;
    if (p0.y() >= 0 && p0.y() <= bottom && p1.y() >= 0 && p1.y() <= bottom) {
        addSpan(p0.x(), p0.y(), p1.x(), p1.y());  // most edges: within the rows
        return;
    }
    double cuts[4] = {0, 1, 1, 1};
    int count = 1;
    for (const double side : {0.0, bottom}) {
        if ((p0.y() - side) * (p1.y() - side) < 0) cuts[count++] = (side - p0.y()) / (p1.y() - p0.y());
    }
    if (count == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);  // crossing both sides
    cuts[count] = 1;
    for (int k = 0; k < count; ++k) {
        const QPointF a = p0 + (p1 - p0) * cuts[k];
        const QPointF b = p0 + (p1 - p0) * cuts[k + 1];
        addSpan(a.x(), std::clamp(a.y(), 0.0, bottom), b.x(), std::clamp(b.y(), 0.0, bottom));
    }
}

// The signed area of an edge within the bounds' rows, column by column: within a column it covers
// the rows between its heights at the column's sides, spread over them as a line's area spreads
// (the running sum down the column then gives each pixel its covered share). Most edges of a
// dense chart line lie within one column, which takes no slope.
void ColumnRaster::addSpan(double s0, double a0, double s1, double a1) {
    if (!(s0 != s1)) return;
    double dir = 1;
    if (s0 > s1) {
        std::swap(s0, s1);
        std::swap(a0, a1);
        dir = -1;
    }
    const double width = width_;
    if (s1 <= 0 || s0 >= width) return;
    // The heights lie within the rows (addEdge), but for rounding, which the spare row past the
    // bottom takes.
    const int firstColumn = static_cast<int>(s0);
    if (s0 >= 0 && s1 <= firstColumn + 1.0) {
        addToColumn(firstColumn, static_cast<float>((s1 - s0) * dir), std::min(a0, a1), std::max(a0, a1));
        return;
    }
    const double slope = (a1 - a0) / (s1 - s0);
    double a = a0;
    if (s0 < 0) {
        a -= s0 * slope;
        s0 = 0;
    }
    // Everything here is at least 0, where truncating is flooring (and cheaper).
    const int end = ceilOf(std::min(width, s1));
    int column = static_cast<int>(s0);
    const auto add = [&](double ds) {
        const double next = a + slope * ds;
        addToColumn(column, static_cast<float>(ds * dir), std::min(a, next), std::max(a, next));
        a = next;
        ++column;
    };
    add(std::min(column + 1.0, s1) - s0);
    // Whole columns between the ends.
    while (column < end - 1) add(1);
    if (column < end) add(std::min(column + 1.0, s1) - column);
}

// The share `d` (signed width) of an edge crossing `column` from height `lo` down to `hi`.
inline void ColumnRaster::addToColumn(int column, float d, double lo, double hi) {
    const int loRow = static_cast<int>(lo);
    const auto loFloor = static_cast<double>(loRow);
    const int hiRow = ceilOf(hi);
    float* cell = &cells_[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_)];
    int lastTouched = hiRow;
    if (hiRow <= loRow + 1) {
        const auto middle = static_cast<float>(0.5 * (lo + hi) - loFloor);
        cell[loRow] += d - d * middle;
        cell[loRow + 1] += d * middle;
        lastTouched = loRow + 1;
    } else {
        const double step = 1 / (hi - lo);
        const double loFraction = lo - loFloor;
        const double firstArea = 0.5 * step * (1 - loFraction) * (1 - loFraction);
        const double hiFraction = hi - hiRow + 1;
        const double lastArea = 0.5 * step * hiFraction * hiFraction;
        cell[loRow] += static_cast<float>(d * firstArea);
        if (hiRow == loRow + 2) {
            cell[loRow + 1] += static_cast<float>(d * (1 - firstArea - lastArea));
        } else {
            const double secondArea = step * (1.5 - loFraction);
            cell[loRow + 1] += static_cast<float>(d * (secondArea - firstArea));
            const auto middle = static_cast<float>(d * step);
            for (int row = loRow + 2; row < hiRow - 1; ++row) cell[row] += middle;
            const double beforeLast = secondArea + (hiRow - loRow - 3) * step;
            cell[hiRow - 1] += static_cast<float>(d * (1 - beforeLast - lastArea));
        }
        cell[hiRow] += static_cast<float>(d * lastArea);
    }
    const auto index = static_cast<std::size_t>(column);
    firstRow_[index] = std::min(firstRow_[index], loRow);
    lastRow_[index] = std::max(lastRow_[index], lastTouched);
}

// A colour's premultiplied pixel at every coverage step, kept for the last few colours: a chart
// paints the same few every frame, and a pixel read from the table costs less than one worked out.
const QRgb* ColumnRaster::pixelsFor(const QColor& color) {
    const QRgba64 key = color.rgba64();
    for (const auto& table : pixelTables_) {
        if (table.used && table.color == key) return table.pixels.data();
    }
    PixelTable& table = pixelTables_[nextTable_];
    nextTable_ = (nextTable_ + 1) % pixelTables_.size();
    table.used = true;
    table.color = key;
    const QColor rgb = QColor::fromRgba64(key);
    const float alpha = static_cast<float>(rgb.alphaF());
    const float premultiplied[] = {alpha * 255, static_cast<float>(rgb.redF()) * alpha * 255,
                                   static_cast<float>(rgb.greenF()) * alpha * 255,
                                   static_cast<float>(rgb.blueF()) * alpha * 255};
    for (int step = 0; step <= kCoverageSteps; ++step) {
        const float coverage = static_cast<float>(step) / kCoverageSteps;
        table.pixels[static_cast<std::size_t>(step)] = qRgba(static_cast<int>(premultiplied[1] * coverage + 0.5f),
                                                             static_cast<int>(premultiplied[2] * coverage + 0.5f),
                                                             static_cast<int>(premultiplied[3] * coverage + 0.5f),
                                                             static_cast<int>(premultiplied[0] * coverage + 0.5f));
    }
    return table.pixels.data();
}

void ColumnRaster::paint(QPainter& painter, const QColor& color) {
    const int columns = bounds_.width();
    const int height = rows_ - 2;
    if (layer_.width() < columns || layer_.height() < height) {
        layer_ = QImage(std::max(layer_.width(), columns), std::max(layer_.height(), height),
                        QImage::Format_ARGB32_Premultiplied);
    }
    const QRgb* const pixelOf = pixelsFor(color);
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform toPainter = painter.deviceTransform().inverted();
    const auto stride = static_cast<std::size_t>(layer_.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<QRgb*>(layer_.bits());
    // Each tile's touched rows, then runs of tiles laid on with one blend where the rows the run's
    // rectangle adds cost less than another blend's setup (a flat line's tiles, nearly always).
    tileRows_.clear();
    for (int tile = 0; tile < columns; tile += kTileColumns) {
        const int tileEnd = std::min(columns, tile + kTileColumns);
        int top = rows_;
        int bottom = -1;
        for (int column = tile; column < tileEnd; ++column) {
            top = std::min(top, firstRow_[static_cast<std::size_t>(column)]);
            bottom = std::max(bottom, lastRow_[static_cast<std::size_t>(column)]);
        }
        tileRows_.push_back({top, bottom});
    }
    // Rows top … bottom shown: none where bottom < top.
    const auto shown = [&](std::pair<int, int> rows) {
        const int bottom = std::min(rows.second, height - 1);
        return bottom < rows.first ? std::pair{rows_, -1} : std::pair{rows.first, bottom};
    };
    const auto area = [](int width, std::pair<int, int> rows) {
        return rows.second < rows.first ? 0 : width * (rows.second - rows.first + 1);
    };
    const std::size_t tiles = tileRows_.size();
    for (std::size_t first = 0; first < tiles;) {
        if (tileRows_[first].second < tileRows_[first].first) {
            ++first;  // nothing touched
            continue;
        }
        auto rows = shown(tileRows_[first]);
        int separate = area(kTileColumns, rows);  // the pixels of blending each tile alone
        std::size_t end = first + 1;
        for (; end < tiles; ++end) {
            const auto tileRows = shown(tileRows_[end]);
            const std::pair merged{std::min(rows.first, tileRows.first), std::max(rows.second, tileRows.second)};
            const int tileArea = area(kTileColumns, tileRows);
            const int mergedArea = area(static_cast<int>(end - first + 1) * kTileColumns, merged);
            if (mergedArea > separate + tileArea + (tileArea > 0 ? kBlendSetupPixels : 0)) break;
            rows = merged;
            separate += tileArea;
        }
        const auto [top, bottom] = rows;
        const int left = static_cast<int>(first) * kTileColumns;
        const int right = std::min(columns, static_cast<int>(end) * kTileColumns);
        for (int row = top; row <= bottom; ++row) {
            std::fill_n(pixels + static_cast<std::size_t>(row) * stride + left, right - left, 0u);
        }
        for (int column = left; column < right; ++column) {
            const int firstRow = firstRow_[static_cast<std::size_t>(column)];
            const int lastRow = lastRow_[static_cast<std::size_t>(column)];
            if (lastRow < firstRow) continue;
            float* const cell = &cells_[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_)];
            QRgb* const pixel = pixels + column;
            // The cells past the bounds' last row only add to rows not shown.
            const int shownLast = std::min(lastRow, height - 1);
            float sum = 0;
            for (int row = firstRow; row <= shownLast; ++row) {
                sum += cell[row];
                const float coverage = std::min(1.0f, std::abs(sum));
                pixel[static_cast<std::size_t>(row) * stride] =
                    pixelOf[static_cast<int>(coverage * kCoverageSteps + 0.5f)];
            }
            std::fill_n(cell + firstRow, lastRow - firstRow + 1, 0.0f);
        }
        first = end;
        if (bottom < top) continue;
        const QRect source(left, top, right - left, bottom - top + 1);
        painter.drawImage(toPainter.mapRect(QRectF(source.translated(bounds_.topLeft()))), layer_, QRectF(source));
    }
    painter.restore();
}

}  // namespace pelmox
