/*
 * Paints the value labels beside an energy chart and the time labels beneath it. Both axes work
 * alike: setLabels() stores the labels and schedules a repaint only if something changed, and
 * paintEvent() places the stored labels afresh from the font and size of the moment. Value labels
 * come with a distance from the plot's top, time labels with a fraction of the axis width.
 */
#include "Views/Charts/EnergyChartAxes.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/WidgetFontMeasure.h"

namespace pelmox {
namespace {

constexpr double dimmedOpacity = 0.5;
// How far a value label may shrink before it is shortened.
constexpr double valueLabelMinimumScale = 0.75;

// Dimming multiplies the label opacity by one half, so a dimmed axis keeps the same colour and is
// just fainter.
QColor axisInk(const QWidget& widget, bool dimmed) {
    return resolvedColor(ProcessEnergyChartModel::axisLabelColor(), appearanceOf(widget),
                         ProcessEnergyChartModel::axisLabelOpacity * (dimmed ? dimmedOpacity : 1));
}

}  // namespace

EnergyValueAxis::EnergyValueAxis(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("valueAxis"));
    setScaledFont(*this, FontSpec{13, FontWeight::regular, FontDesign::monospaced});
    setFixedWidth(static_cast<int>(ProcessEnergyChartModel::yAxisWidth));
}

void EnergyValueAxis::setLabels(std::vector<ProcessEnergyChartModel::ValueLabel> labels,
                                bool dimmed) {
    if (labels == labels_ && dimmed == dimmed_) return;
    labels_ = std::move(labels);
    dimmed_ = dimmed;
    update();
}

int EnergyValueAxis::overhang() const {
    return static_cast<int>(std::ceil(QFontMetricsF(font()).height() / 2));
}

void EnergyValueAxis::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(axisInk(*this, dimmed_));
    const WidgetFontMeasure measure(font());
    // Boxes start at 0 and are this wide, so right-aligned text ends the gap's width before the
    // widget's right edge.
    const double room = ProcessEnergyChartModel::yAxisWidth - ProcessEnergyChartModel::yLabelGap;
    const CanvasFont requested = measure.requested();
    const double top = overhang();
    for (const auto& label : labels_) {
        const FittedText fitted = shrinkThenElide(label.text, requested, room, measure,
                                                  valueLabelMinimumScale);
        const QFont font = measure.at(fitted.font);
        painter.setFont(font);
        // Measured from the fitted font, so that a shrunk label is still centred on its y.
        const double lineHeight = QFontMetricsF(font).height();
        const QRectF box(0, top + label.y - lineHeight / 2, room, lineHeight);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, qtext(fitted.text));
    }
}

EnergyTimeAxis::EnergyTimeAxis(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeAxis"));
    setScaledFont(*this, FontSpec{11, FontWeight::regular, FontDesign::monospaced});
    setFixedHeight(static_cast<int>(ProcessEnergyChartModel::xAxisHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EnergyTimeAxis::setLabels(std::vector<ProcessEnergyChartModel::TimeLabel> labels,
                               bool dimmed, bool tilted) {
    if (labels == labels_ && dimmed == dimmed_ && tilted == tilted_) return;
    labels_ = std::move(labels);
    dimmed_ = dimmed;
    tilted_ = tilted;
    update();
}

void EnergyTimeAxis::paintEvent(QPaintEvent*) {
    using Anchor = ProcessEnergyChartModel::LabelAnchor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(axisInk(*this, dimmed_));
    const QFontMetricsF metrics(font());
    for (const auto& label : labels_) {
        const QString text = qtext(label.text);
        const double width = metrics.horizontalAdvance(text);
        // The position becomes the label's left edge unless the anchor shifts it. On an axis 400
        // wide, a text 60 wide centred at 0.5 starts at 170, and a trailing one at 1 starts at 340
        // and ends at the edge.
        double left = label.position * this->width();
        if (label.anchor == Anchor::center) left -= width / 2;
        if (label.anchor == Anchor::trailing) left -= width;
        const QRectF box(left, (height() - metrics.height()) / 2, width, metrics.height());
        // Each label turns about its own centre; without save and restore the rotations would add
        // up from label to label.
        painter.save();
        if (tilted_) {
            // rotate() turns about the origin, so the box's centre is moved there and back again.
            // Negative angles turn counterclockwise.
            painter.translate(box.center());
            painter.rotate(-20);
            painter.translate(-box.center());
        }
        painter.drawText(box, Qt::AlignCenter, text);
        painter.restore();
    }
}

}  // namespace pelmox
