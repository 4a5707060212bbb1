/*
 * Draws a thin horizontal rule inside a strip of fixed height, resolving its colour at each paint
 * for the appearance the widget has then.
 */
#include "Views/Dashboard/MetricDivider.h"

#include <QEvent>
#include <QPainter>

#include "ViewModels/Dashboard/MetricStyle.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

namespace Style = MetricDividerStyle;

MetricDivider::MetricDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MetricDivider"));
    // Padding counts twice, above and below the line. The cast drops a fraction, which would come
    // off the lower padding.
    setFixedHeight(static_cast<int>(Style::thickness + 2 * Style::padding));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MetricDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, Style::padding, width(), Style::thickness),
                     resolvedColor(Style::color(), appearanceOf(*this)));
}

void MetricDivider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
