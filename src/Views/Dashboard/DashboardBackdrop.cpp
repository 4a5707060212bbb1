#include "Views/Dashboard/DashboardBackdrop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Drawing/BandedDrawing.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

DashboardBackdropView::DashboardBackdropView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardBackdrop"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// One dot on a clear square a little larger than the dot, so its antialiased edge fits.
const QPixmap& DashboardBackdropView::dot(double pixelRatio) {
    if (!dot_.isNull() && dot_.devicePixelRatio() == pixelRatio) return dot_;
    const double side = dotSpriteSide;
    const int pixels = static_cast<int>(std::lround(side * pixelRatio));
    QPixmap sprite(pixels, pixels);
    sprite.setDevicePixelRatio(pixelRatio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(DashboardBackdrop::dotColor(), appearanceOf(*this), DashboardBackdrop::dotOpacity));
    const double radius = DashboardBackdrop::dotDiameter / 2;
    painter.drawEllipse(QPointF(side / 2, side / 2), radius, radius);
    painter.end();
    dot_ = sprite;
    return dot_;
}

// One cell of the backdrop at a whole pixel ratio: the background colour with the dot centred on
// its corners (the parts past one edge come in at the opposite one), so that the cell tiled from
// the grid's first point lays every dot; each dot is composed over the background once, not at
// every paint, and a paint is one tiled fill.
const QPixmap& DashboardBackdropView::tile(int pixelRatio) {
    if (!tile_.isNull() && tileRatio_ == pixelRatio) return tile_;
    std::swap(tile_, otherTile_);
    std::swap(tileRatio_, otherTileRatio_);
    if (!tile_.isNull() && tileRatio_ == pixelRatio) return tile_;
    // Laid in pixels: at its own ratio the sprite would be drawn smaller, off the corners.
    QImage sprite = dot(pixelRatio).toImage();
    sprite.setDevicePixelRatio(1);
    const int cell = static_cast<int>(DashboardBackdrop::dotSpacing) * pixelRatio;
    const int half = static_cast<int>(dotSpriteSide) * pixelRatio / 2;
    QImage image(cell, cell, QImage::Format_ARGB32_Premultiplied);
    image.fill(resolvedColor(DashboardColors::windowBackground(), appearanceOf(*this)));
    QPainter painter(&image);
    for (const int x : {-half, cell - half}) {
        for (const int y : {-half, cell - half}) painter.drawImage(QPoint(x, y), sprite);
    }
    painter.end();
    tile_ = QPixmap::fromImage(image);
    tileRatio_ = pixelRatio;
    return tile_;
}

// Only the damaged area.
void DashboardBackdropView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintArea(painter, event->rect());
}

void DashboardBackdropView::paintBackdrop(QPainter& painter, const QRect& area) {
    painter.save();
    painter.translate(-area.topLeft());
    paintArea(painter, area);
    painter.restore();
}

void DashboardBackdropView::paintArea(QPainter& painter, const QRect& area) {
    // The device painted on: a render into a finer picture (a screenshot) tiles its own pixels.
    const double ratio = targetPixelRatio(painter);
    if (ratio != std::round(ratio) || ratio < 1) {
        paintDots(painter, area);
        return;
    }
    // The grid's first point is the widget's corner, where a tile's corner lies. Tiled in device
    // pixels: a tile scaled onto the device is fetched pixel by pixel, a whole window of them.
    const int pixels = static_cast<int>(ratio);
    const QRect deviceArea(area.topLeft() * pixels, area.size() * pixels);
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1.0 / pixels, 1.0 / pixels) * painter.worldTransform());
    drawTiledPixmapInBands(painter, deviceArea, tile(pixels), QPointF(deviceArea.topLeft()));
    painter.restore();
}

// The fill and the dots one by one, at a pixel ratio that is not a whole number.
void DashboardBackdropView::paintDots(QPainter& painter, const QRect& area) {
    painter.fillRect(area, resolvedColor(DashboardColors::windowBackground(), appearanceOf(*this)));
    const QPixmap& sprite = dot(targetPixelRatio(painter));
    const double spacing = DashboardBackdrop::dotSpacing;
    const double half = dotSpriteSide / 2;
    const int firstColumn = std::max(0, static_cast<int>(std::floor((area.left() - half) / spacing)));
    const int firstRow = std::max(0, static_cast<int>(std::floor((area.top() - half) / spacing)));
    const auto counts = DashboardBackdrop::dotCounts(width(), height());
    for (int row = firstRow; row < counts.rows && row * spacing - half <= area.bottom(); ++row) {
        for (int column = firstColumn; column < counts.columns && column * spacing - half <= area.right(); ++column) {
            painter.drawPixmap(QPointF(column * spacing - half, row * spacing - half), sprite);
        }
    }
}

void DashboardBackdropView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        dot_ = QPixmap();
        tile_ = QPixmap();
        otherTile_ = QPixmap();
        update();
    }
    QWidget::changeEvent(event);
}

DashboardDivider::DashboardDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardDivider"));
    const int side = static_cast<int>(DashboardChrome::dividerHorizontalPadding);
    setContentsMargins(side, 0, side, static_cast<int>(DashboardChrome::dividerBottomPadding));
    setFixedHeight(1 + static_cast<int>(DashboardChrome::dividerBottomPadding));
}

void DashboardDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect line = contentsRect();
    painter.fillRect(QRect(line.left(), line.top(), line.width(), 1),
                     resolvedColor(SystemColors::secondary(), appearanceOf(*this), DashboardChrome::dividerOpacity));
}

}  // namespace pelmox
