/*
 * Measures and paints a value with its unit behind it. The value's font is the widget's own font,
 * while the unit's is kept as a spec and resolved against the widget whenever it is needed. The
 * setters store their input and ask for layout and repaint; the size hints and paintEvent all
 * reserve the unit's room through unitRoom, so what is asked of the layout matches what is drawn.
 */
#include "Views/Shared/ValueUnitLine.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/WidgetFontMeasure.h"

namespace pelmox {
namespace {

constexpr double kValueUnitGap = 3;
constexpr double kValueUnitOpacity = 0.4;

}  // namespace

ValueUnitLine::ValueUnitLine(FontSpec valueFont, FontSpec unitFont, QWidget* parent)
    : QWidget(parent), unitSpec_(unitFont), color_(SystemColors::primary()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setScaledFont(*this, valueFont);
}

void ValueUnitLine::setFonts(FontSpec valueFont, FontSpec unitFont) {
    unitSpec_ = unitFont;
    setScaledFont(*this, valueFont);
    // A new unit font alone leaves the widget's own font as it was, so the new size is announced
    // here and not left to changeEvent.
    updateGeometry();
    update();
}

void ValueUnitLine::setValue(const QString& text, Color color, double opacity) {
    // A repeated reading costs neither a layout pass nor a repaint.
    if (text == value_ && color == color_ && opacity == opacity_) return;
    value_ = text;
    color_ = std::move(color);
    opacity_ = opacity;
    updateGeometry();
    update();
}

void ValueUnitLine::setUnit(std::optional<QString> unit) {
    if (unit == unit_) return;
    unit_ = std::move(unit);
    updateGeometry();
    update();
}

void ValueUnitLine::setMinimumScaleFactor(double minimumScale) {
    minimumScale_ = minimumScale;
    // Neither size hint depends on the scale, so a repaint is enough.
    update();
}

QFont ValueUnitLine::unitFont() const { return scaledFont(unitSpec_, *this); }

double ValueUnitLine::unitRoom() const {
    return unit_ ? kValueUnitGap + QFontMetricsF(unitFont()).horizontalAdvance(*unit_) : 0;
}

QSize ValueUnitLine::sizeHint() const {
    const QFontMetricsF value(font());
    // The unit's font counts towards the height even without a unit, so the line does not change
    // height when a unit comes or goes.
    const QFontMetricsF unit(unitFont());
    const double width = value.horizontalAdvance(value_) + unitRoom();
    // Ascent and descent are maximised apart because both texts share a baseline: ascents 20 and 9
    // with descents 5 and 2 need 25.
    const double height = std::max(value.ascent(), unit.ascent()) + std::max(value.descent(), unit.descent());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize ValueUnitLine::minimumSizeHint() const {
    // The least that still makes sense is an ellipsis before the whole unit: 10.4 for the
    // ellipsis, 12 for the unit and the gap of 3 give 25.4, rounded up to 26.
    const double ellipsis = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\u2026"));
    return {static_cast<int>(std::ceil(ellipsis + unitRoom())), sizeHint().height()};
}

void ValueUnitLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void ValueUnitLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QFont unit = unitFont();
    const WidgetFontMeasure measure(font());
    // Only the value is fitted, into what the unit leaves over: a width of 60 with a unit of 12
    // and the gap of 3 leaves 45.
    const auto fitted = shrinkThenElide(value_.toStdString(), measure.requested(),
                                        width() - unitRoom(), measure, minimumScale_);
    const QFont valueFont = measure.at(fitted.font);
    const QString shown = qtext(fitted.text);
    // Both texts sit on the baseline of the taller one, the line centred in the widget.
    const QFontMetricsF valueMetrics(valueFont);
    const QFontMetricsF unitMetrics(unit);
    const double ascent = std::max(valueMetrics.ascent(), unitMetrics.ascent());
    const double lineHeight = ascent + std::max(valueMetrics.descent(), unitMetrics.descent());
    // With a height of 31, an ascent of 20 and a line height of 25, the baseline lies at 3 + 20 =
    // 23. The metrics are those of the fitted font, so a shrunken value is centred by its drawn
    // size.
    const double baseline = (height() - lineHeight) / 2 + ascent;
    painter.setFont(valueFont);
    painter.setPen(resolvedColor(color_, appearance, opacity_));
    painter.drawText(QPointF(0, baseline), shown);
    if (!unit_) return;
    painter.setFont(unit);
    painter.setPen(resolvedColor(SystemColors::primary(), appearance, kValueUnitOpacity));
    // Placed after the text as drawn, not at the right edge, so the unit stays close to a value
    // that was shrunk or shortened.
    painter.drawText(QPointF(valueMetrics.horizontalAdvance(shown) + kValueUnitGap, baseline), *unit_);
}

}  // namespace pelmox
