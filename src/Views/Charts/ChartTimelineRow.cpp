/*
 * Paints a row of time labels by hand instead of using child widgets, so that they can be tilted
 * and placed freely. The setters store labels and insets and schedule a repaint only on a real
 * change; paintEvent then measures each text and asks ChartTimeLabels for its left edge. The row's
 * height comes from the font and the insets alone.
 */
#include "Views/Charts/ChartTimelineRow.h"

#include <QEvent>
#include <QPainter>

#include "ViewModels/Charts/ChartPlotFrame.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

ChartTimelineRow::ChartTimelineRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setScaledFont(*this, {11, FontWeight::regular, FontDesign::monospaced});
}

void ChartTimelineRow::setLabels(std::vector<ChartTimeLabels::Label> labels, bool tilted) {
    if (labels == labels_ && tilted == tilted_) return;
    labels_ = std::move(labels);
    tilted_ = tilted;
    update();
}

void ChartTimelineRow::setInsets(Insets insets) {
    if (insets == insets_) return;
    insets_ = insets;
    // The insets are part of sizeHint, so the layout has to ask again. setLabels can do without
    // this because the labels don't enter the hint.
    updateGeometry();
    update();
}

QSize ChartTimelineRow::sizeHint() const {
    return {insets_.leading, insets_.top + fontMetrics().height() + insets_.bottom};
}

void ChartTimelineRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void ChartTimelineRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(resolvedColor(ChartPlotFrame::axisColor(), appearanceOf(*this)));
    const QFontMetricsF metrics(font());
    const double rowWidth = width() - insets_.leading;
    const double lineHeight = metrics.height();
    // Centres one line in the space between the insets: with a height of 40, insets 8 and 12 and a
    // line of 14, the 6 left over is halved and the text starts at 11.
    const double top = insets_.top + (height() - insets_.top - insets_.bottom - lineHeight) / 2;
    for (const auto& label : labels_) {
        const QString text = QString::fromStdString(label.text);
        const double textWidth = metrics.horizontalAdvance(text);
        const QRectF box(insets_.leading + ChartTimeLabels::leftEdge(label, textWidth, rowWidth), top,
                         textWidth, lineHeight);
        if (!tilted_) {
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
            continue;
        }
        // The origin moves to the label's centre so that the rotation pivots there, and the box is
        // shifted back by the same amount. Without save and restore each label would inherit the
        // turns of those before it.
        painter.save();
        painter.translate(box.center());
        painter.rotate(-20);
        painter.drawText(box.translated(-box.center()), Qt::AlignCenter | Qt::TextSingleLine, text);
        painter.restore();
    }
}

}  // namespace pelmox
