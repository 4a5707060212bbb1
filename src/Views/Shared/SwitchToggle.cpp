/*
 * Paints the switch from the button's checked, enabled and focus state; clicking, Space and the
 * signals come from QAbstractButton. The track is centred in whatever size the widget has, and the
 * knob is placed relative to the track.
 */
#include "Views/Shared/SwitchToggle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/QtColor.h"
#include "Views/Shared/FocusRing.h"

namespace pelmox {

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the track, knob and ring alike.
    if (!isEnabled()) painter.setOpacity(0.5);
    const Appearance appearance = appearanceOf(*this);
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const double radius = trackHeight / 2.0;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, isChecked() ? resolvedColor(SystemColors::accent(), appearance)
                                            : resolvedColor(SystemColors::primary(), appearance,
                                                            isDark(appearance) ? 0.22 : 0.14));
    const double knob = trackHeight - 3;
    // The knob is 13 across with a gap of 1.5 all round. At the hinted size of 32 × 20 the track
    // runs from 2 to 30, so the knob starts at 15.5 when on and at 3.5 when off.
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(knobRect);
    // The ring's radius is 8 + 2 = 10, half the hinted height of 20.
    paintFocusRingIfFocused(painter, *this, radius + 2);
}

void SwitchToggle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

}  // namespace pelmox
