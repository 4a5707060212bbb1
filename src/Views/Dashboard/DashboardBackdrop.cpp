#include "Views/Dashboard/DashboardBackdrop.h"

#include <cmath>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

DashboardBackdropView::DashboardBackdropView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardBackdrop"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// One grid cell, 24 points square, with a quarter of a dot in each corner: repeated, the
// quarters meet into whole dots centred on the grid points.
const QPixmap& DashboardBackdropView::tile(double pixelRatio) {
    if (!tile_.isNull() && tile_.devicePixelRatio() == pixelRatio) return tile_;
    const double side = DashboardBackdrop::dotSpacing;
    const int pixels = static_cast<int>(std::lround(side * pixelRatio));
    QPixmap tile(pixels, pixels);
    tile.setDevicePixelRatio(pixelRatio);
    tile.fill(resolvedColor(DesktopTheme::windowBackground(), appearanceOf(*this)));
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(DashboardBackdrop::dotColor(), appearanceOf(*this), DashboardBackdrop::dotOpacity));
    const double radius = DashboardBackdrop::dotDiameter / 2;
    for (const QPointF corner : {QPointF(0, 0), QPointF(side, 0), QPointF(0, side), QPointF(side, side)}) {
        painter.drawEllipse(corner, radius, radius);
    }
    painter.end();
    tile_ = tile;
    return tile_;
}

void DashboardBackdropView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setBrushOrigin(0, 0);
    painter.fillRect(event->rect(), QBrush(tile(devicePixelRatioF())));
}

void DashboardBackdropView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        tile_ = QPixmap();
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
