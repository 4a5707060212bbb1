/*
 * Paints a status chip, a heat bar, a trigger tile and a temperature chart with QPainter. Their
 * setters store plain values and ask for a repaint; the paint handlers read those values back and
 * resolve colours for the current appearance, so no resolved colour is cached. The chip and the
 * bar share the capsule helper. The chart takes its scaling, ticks and line points from the
 * TemperatureSparkline functions and does only the drawing and label placement itself.
 */
#include "Views/Shared/BatteryControl/AdvancedBatteryControlParts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/LocaleDates.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Sparkline = TemperatureSparkline;

const FontSpec statusChipFont{9, FontWeight::bold, FontDesign::monospaced, false, 0.6};

// Runs left to right across the given box, so the caller's box decides where each colour falls.
// The four stops sit at 0, 1/3, 2/3 and 1.
QLinearGradient heatGradient(const QRectF& box, Appearance appearance) {
    QLinearGradient gradient(box.left(), box.center().y(), box.right(), box.center().y());
    const Color stops[] = {ThemeColors::teal(), ThemeColors::yellow(), ThemeColors::orange(), ThemeColors::red()};
    // Dividing by 3.0 matters: with whole numbers the first three stops would all land on 0.
    for (int index = 0; index < 4; ++index) gradient.setColorAt(index / 3.0, resolvedColor(stops[index], appearance));
    return gradient;
}

// Half the height as radius makes the ends full half circles: a box 6 high gets a radius of 3. Qt
// limits the radius to half the width when the box is narrower than that.
QPainterPath heatCapsule(const QRectF& box) {
    QPainterPath path;
    const double radius = box.height() / 2;
    path.addRoundedRect(box, radius, radius);
    return path;
}

}  // namespace

TemperatureStatusChip::TemperatureStatusChip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScaledFont(*this, statusChipFont);
}

// The size policy is fixed and the size hint follows the text, so the layout has to be told about
// a new text with updateGeometry; update alone would repaint at the old size.
void TemperatureStatusChip::setChip(const std::string& text, const Color& tint, bool filled) {
    text_ = qtext(text);
    tint_ = tint;
    filled_ = filled;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize TemperatureStatusChip::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 6 pixels at each side and 2 above and below: a text 40 wide and 11 high gives a chip
    // of 52 by 15.
    return {metrics.horizontalAdvance(text_) + 12, metrics.height() + 4};
}

void TemperatureStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // A pen 1 wide is centred on its path, so half a pixel of inset keeps the whole outline inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (filled_) {
        painter.fillPath(heatCapsule(box), resolvedColor(tint_, appearance));
    } else {
        painter.setPen(QPen(resolvedColor(tint_, appearance, 0.6), 1));
        painter.drawPath(heatCapsule(box));
    }
    painter.setPen(filled_ ? QColor(Qt::white) : resolvedColor(tint_, appearance));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

TemperatureGradientBar::TemperatureGradientBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

// The fraction is kept as given and multiplied straight into the track width, so callers pass 0 to
// 1. An unchanged value causes no repaint.
void TemperatureGradientBar::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

void TemperatureGradientBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QRectF track = rect();
    // Opacity stays on the painter until it is changed, so it goes back to 1 before the fill is
    // drawn.
    painter.setOpacity(0.2);
    painter.fillPath(heatCapsule(track), heatGradient(track, appearance));
    painter.setOpacity(1);
    // On a track 200 wide, a fraction of 0.25 gives a fill 50 wide; at 0 only the faint track is
    // seen.
    const QRectF fill(track.left(), track.top(), track.width() * fraction_, track.height());
    // The gradient spans the fill itself, so a short fill still runs teal to red.
    if (fill.width() > 0) painter.fillPath(heatCapsule(fill), heatGradient(fill, appearance));
}

TriggerTileButton::TriggerTileButton(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    symbol_ = new SymbolView("bolt.fill", {12, FontWeight::semibold}, SystemColors::primary(), 0.55, this);
    top->addWidget(symbol_);
    label_ = new TokenLabel(SystemColors::primary(), this);
    label_->setOpacity(0.85);
    setScaledFont(*label_, {12, FontWeight::semibold});
    top->addWidget(label_, 1);
    column->addLayout(top);
    detail_ = new TokenLabel(SystemColors::primary(), this);
    // Keeps markup characters in the detail as literal text instead of letting them be read as
    // rich text.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setElided(true, Qt::ElideRight);
    setScaledFont(*detail_, {10});
    column->addWidget(detail_);
}

// Spreads one tile value over the child widgets and keeps a copy for paintEvent, which draws only
// the frame. The fade has to be multiplied into each child's opacity here, because the frame
// painter's opacity does not reach the children.
void TriggerTileButton::setTile(const AdvancedBatteryControlRules::TriggerTile& tile) {
    tile_ = tile;
    // A running trigger is drawn faded while it cannot be clicked.
    const double fade = tile.disabled ? 0.65 : 1.0;
    // An idle, disabled tile gets a symbol opacity of 0.55 * 0.65, about 0.36; a running, disabled
    // one gets 0.65.
    symbol_->setSymbol(tile.icon, tile.on ? ThemeColors::teal() : SystemColors::primary(), (tile.on ? 1 : 0.55) * fade);
    label_->setText(qtext(tile.label));
    label_->setOpacity(0.85 * fade);
    detail_->setText(qtext(tile.detail));
    detail_->setColor(tile.on ? ThemeColors::teal() : SystemColors::primary());
    detail_->setOpacity((tile.on ? 0.85 : 0.5) * fade);
    // A tile going out of use with the focus (the Manual tile just clicked) lets go of it:
    // handed on, the focus would scroll the dashboard to whichever control comes next.
    if (tile.disabled && hasFocus()) clearFocus();
    // Has to come after the focus is cleared, since Qt moves the focus onward when a focused
    // widget is disabled.
    setEnabled(!tile.disabled);
    setAccessibleName(qtext(tile.accessibleLabel));
    update();
}

// The constant width keeps the preferred width independent of the texts, while the height comes
// from the layout and so grows with the scaled fonts.
QSize TriggerTileButton::sizeHint() const { return {80, layout()->sizeHint().height()}; }

void TriggerTileButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(box, 6, 6);
    painter.setOpacity(tile_.disabled ? 0.65 : 1.0);
    painter.fillPath(frame, resolvedColor(SystemColors::primary(), appearance, tile_.on ? 0.07 : 0.04));
    painter.setPen(QPen(tile_.on ? resolvedColor(ThemeColors::teal(), appearance, 0.45)
                                 : resolvedColor(SystemColors::primary(), appearance, 0.12),
                        1));
    painter.drawPath(frame);
    paintFocusRingIfFocused(painter, *this, 6);
}

TemperatureSparklineCanvas::TemperatureSparklineCanvas(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TemperatureSparklineCanvas::setChart(Sparkline::Samples samples, double thresholdC, double resumeC, double textScale) {
    samples_ = std::move(samples);
    thresholdC_ = thresholdC;
    resumeC_ = resumeC;
    textScale_ = textScale;
    update();
}

void TemperatureSparklineCanvas::paintEvent(QPaintEvent*) {
    // Cleared before the early return, so a chart that draws nothing also reports no labels.
    drawnLabels_.clear();
    const Sparkline::Bounds bounds = Sparkline::yBounds(samples_);
    // Written as a negated comparison so that a NaN range is turned away along with an empty or
    // flat one. The code below relies on a range above zero and on having points to read at the
    // front and back.
    if (samples_.size() < 2 || !(bounds.hi - bounds.lo > 0)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const bool dark = appearance == Appearance::dark;
    const QColor axis = dark ? QColor::fromRgbF(1, 1, 1, 0.45) : QColor::fromRgbF(0, 0, 0, 0.55);
    // Scales the axis colour's own alpha instead of replacing it: 0.16 in dark appearance gives
    // 0.45 * 0.16 = 0.072.
    const auto faded = [&axis](double opacity) {
        QColor color = axis;
        color.setAlphaF(static_cast<float>(axis.alphaF() * opacity));
        return color;
    };
    const Sparkline::Rect plot = Sparkline::plotRect(width(), height());
    painter.setFont(scaledSystemFont(9, FontWeight::regular, FontDesign::monospaced, textScale_));
    const QFontMetricsF metrics(painter.font());
    // Here x is the text's left edge, right edge or centre, depending on align, and y is its top
    // or middle. A right-aligned text 20 wide at x = 40 starts at 20. The extra pixel of width
    // leaves room for rounding. It also sets the pen, so callers set their own again before the
    // next line.
    const auto label = [&](const std::string& text, double x, double y, Qt::Alignment align) {
        const QString shown = qtext(text);
        const double textWidth = metrics.horizontalAdvance(shown);
        double left = x;
        if (align & Qt::AlignRight) left = x - textWidth;
        if (align & Qt::AlignHCenter) left = x - textWidth / 2;
        const double top = (align & Qt::AlignVCenter) ? y - metrics.height() / 2 : y;
        painter.setPen(axis);
        painter.drawText(QRectF(left, top, textWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, shown);
        drawnLabels_.push_back(text);
    };
    // Grid lines at the top, middle and bottom of the range: bounds of 30 and 40 give 40, 35 and
    // 30.
    for (const double value : {bounds.hi, (bounds.hi + bounds.lo) / 2, bounds.lo}) {
        const double y = Sparkline::yOf(value, bounds, plot);
        painter.setPen(QPen(faded(0.16), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(QPointF(plot.x, y), QPointF(plot.maxX(), y));
        label(Sparkline::degreeText(value), Sparkline::leftAxisWidth - 5, y, Qt::AlignRight | Qt::AlignVCenter);
    }
    const auto ticks = Sparkline::tickTimes(samples_);
    const bool weekdays = Sparkline::ticksShowWeekdays(samples_);
    for (int index = 0; index < 4; ++index) {
        // Spaces the four ticks evenly from edge to edge: a plot 300 wide has them at 0, 100, 200
        // and 300 from its left.
        const double x = plot.x + index / 3.0 * plot.width;
        painter.setPen(QPen(faded(0.4), 0.5));
        painter.drawLine(QPointF(x, plot.maxY()), QPointF(x, plot.maxY() + 3));
        const WallTime at = ticks[static_cast<std::size_t>(index)];
        // The outer labels are aligned inward, so they do not stick out past the ends of the plot;
        // the two inner ones are centred on their ticks.
        const Qt::Alignment align = index == 0 ? Qt::AlignLeft : index == 3 ? Qt::AlignRight : Qt::AlignHCenter;
        label(weekdays ? localeWeekday(at) : localeHourMinute(at), x, plot.maxY() + 4, align);
    }
    if (Sparkline::showsThreshold(thresholdC_, bounds)) {
        QPen dashed(resolvedColor(ThemeColors::red(), appearance, 0.45), 0.5);
        dashed.setDashPattern({6, 6});  // 3 on, 3 off at a width of 0.5
        painter.setPen(dashed);
        const double y = Sparkline::yOf(thresholdC_, bounds, plot);
        painter.drawLine(QPointF(plot.x, y), QPointF(plot.maxX(), y));
    }
    const Color line = Sparkline::lineColor(Sparkline::current(samples_), thresholdC_, resumeC_);
    const auto points = Sparkline::points(samples_, bounds, plot);
    QPainterPath stroke;
    stroke.moveTo(points.front().first, points.front().second);
    for (std::size_t index = 1; index < points.size(); ++index) stroke.lineTo(points[index].first, points[index].second);
    // A copy of the line, taken down to the plot's bottom at the last point, back to the first and
    // closed. The line itself stays open, so drawing it adds no edge along the sides or the
    // bottom.
    QPainterPath area = stroke;
    area.lineTo(points.back().first, plot.maxY());
    area.lineTo(points.front().first, plot.maxY());
    area.closeSubpath();
    painter.fillPath(area, resolvedColor(line, appearance, 0.15));
    painter.setPen(QPen(resolvedColor(line, appearance), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(stroke);
    // Without this the dot would get the line's pen as an outline and grow beyond its radius of
    // 2.5. It is drawn last to lie on top of the line.
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(line, appearance));
    painter.drawEllipse(QPointF(points.back().first, points.back().second), 2.5, 2.5);
}

}  // namespace pelmox
