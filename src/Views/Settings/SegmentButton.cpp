/*
 * Paints one segment of a row of choices with a single routine for all three places: a rounded
 * rectangle is stretched past the segment's inner edges and clipped, then the text and the focus
 * ring go on top. The checked state alone decides the colours, and nothing here unchecks the
 * neighbours.
 */
#include "Views/Settings/SegmentButton.h"

#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/QtColor.h"
#include "Views/Shared/FocusRing.h"

namespace pelmox {
namespace {

constexpr double cornerRadius = 5;

}  // namespace

SegmentButton::SegmentButton(const QString& title, Place place, QWidget* parent)
    : QAbstractButton(parent), place_(place) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SegmentButton::sizeHint() const {
    // Leaves 12 on each side of the text and 4 above and below it.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 8};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // The half-pixel inset puts the centre of the 1-wide pen on pixel centres, which keeps
    // straight edges sharp.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A rounded shape reaching past the inner edges, clipped to the segment: only the row's
    // outer corners are round.
    const double reach = cornerRadius + 1;
    // For a first segment 60 wide, the right edge moves from 59.5 to 65.5, so its corners start
    // curving at 60.5, beyond the clip at 60.
    const QRectF shape = area.adjusted(place_ == Place::first ? 0 : -reach, 0, place_ == Place::last ? 0 : reach, 0);
    QPainterPath outline;
    outline.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.setClipRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));
    const bool chosen = isChecked();
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, chosen ? 0 : 0.18), 1));
    painter.setBrush(chosen ? resolvedColor(SystemColors::accent(), appearance)
                            : resolvedColor(SystemColors::primary(), appearance, isDown() ? 0.14 : 0.05));
    painter.drawPath(outline);
    painter.setClipping(false);
    painter.setPen(chosen ? QColor(Qt::white) : resolvedColor(SystemColors::primary(), appearance, isEnabled() ? 0.85 : 0.35));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    paintFocusRingIfFocused(painter, *this, place_ == Place::middle ? 0 : cornerRadius);
}

}  // namespace pelmox
