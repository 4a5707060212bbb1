/*
 * Paints a horizontal rule as a filled strip in a colour resolved at each paint, so a palette
 * change needs only a repaint.
 */
#include "Views/Shared/MetricDivider.h"

#include <QEvent>
#include <QPainter>

#include "ViewModels/Dashboard/MetricStyle.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

MetricDivider::MetricDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MetricDivider"));
    // The padding counts twice, above and below: a thickness of 1 with padding 2 gives 5.
    setFixedHeight(static_cast<int>(MetricDividerStyle::thickness + 2 * MetricDividerStyle::padding));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MetricDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Starting one padding down centres the strip in the fixed height.
    painter.fillRect(QRectF(0, MetricDividerStyle::padding, width(), MetricDividerStyle::thickness),
                     resolvedColor(MetricDividerStyle::color(), appearanceOf(*this)));
}

void MetricDivider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
