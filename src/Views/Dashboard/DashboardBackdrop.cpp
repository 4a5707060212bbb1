#include "Views/Dashboard/DashboardBackdrop.h"

#include <algorithm>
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

// A plain fill, then one small sprite per grid point in the damaged area: far cheaper than a
// textured fill of the whole window.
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
    painter.fillRect(area, resolvedColor(DashboardColors::windowBackground(), appearanceOf(*this)));
    const QPixmap& sprite = dot(devicePixelRatioF());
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
