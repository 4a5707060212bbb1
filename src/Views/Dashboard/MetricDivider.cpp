#include "Views/Dashboard/MetricDivider.h"

#include <QPainter>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

MetricDivider::MetricDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MetricDivider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MetricDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor ink = isDark(appearanceOf(*this)) ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(0.06f);
    painter.fillRect(rect(), ink);
}

}  // namespace pelmox
