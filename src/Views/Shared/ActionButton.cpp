/*
 * Draws and sizes a push button by hand on top of QAbstractButton, which supplies the click and
 * press states. The style, the enabled state and the press decide the colours at paint time. The
 * size follows from the font and the title, so a font change asks the parent layout to measure
 * again.
 */
#include "Views/Shared/ActionButton.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/FocusRing.h"

namespace pelmox {

ActionButton::ActionButton(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Focus arrives by Tab only: a click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScaledFont(*this, {11, FontWeight::medium});
}

void ActionButton::setLargeControl(int minimumWidth) {
    large_ = true;
    minimumWidth_ = minimumWidth;
    setScaledFont(*this, {13, FontWeight::medium});
    // Needed beside the font handling in changeEvent(): a second call with another minimum width
    // changes the size but not the font.
    updateGeometry();
}

// A title 40.2 wide gives 41 + 2 * 9 = 59; as a large control it gives 41 + 2 * 18 = 77, or 90
// where `minimumWidth_` is 90.
QSize ActionButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int padH = large_ ? 2 * horizontalPadding : horizontalPadding;
    const int padV = large_ ? 2 * verticalPadding : verticalPadding;
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * padH;
    return {std::max(width, minimumWidth_), static_cast<int>(std::ceil(metrics.height())) + 2 * padV};
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const Appearance appearance = appearanceOf(*this);
    const bool prominent = style_ == Style::prominent;
    const double pressed = isDown() ? 0.8 : 1.0;
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    const bool borderless = style_ == Style::borderless;
    if (!borderless) {
        // A press fades the accent plate to 0.8 but strengthens the plain one: 0.08 / 0.8 = 0.1 in
        // a light appearance, 0.14 / 0.8 = 0.175 in a dark one.
        painter.fillPath(plate, prominent ? resolvedColor(SystemColors::accent(), appearance, pressed)
                                          : resolvedColor(SystemColors::primary(), appearance,
                                                          (isDark(appearance) ? 0.14 : 0.08) / pressed));
    }
    if (style_ == Style::bordered) {
        painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.18), 0.5));
        painter.drawPath(plate);
    }
    paintFocusRingIfFocused(painter, *this, cornerRadius);
    painter.setPen(prominent    ? QColor(Qt::white)
                   : borderless ? resolvedColor(SystemColors::accent(), appearance, pressed)
                                : resolvedColor(SystemColors::primary(), appearance));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void ActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

}  // namespace pelmox
