/*
 * Draws a capsule button with a round badge and a label, and blends its appearance as the pointer
 * hovers and presses. `hover_` and `press_` are animations between 0 and 1 that repaint on each
 * step; `currentLook` mixes the style's four looks by their values, and `paintEvent` turns the
 * result into colours, glows and a scale. A timer turns the badge's spinner only while the button
 * is loading, visible and allowed to move. Size hints, label fitting, hit testing and painting
 * share the style's metrics and the `glowMargin` around the capsule, so a change to one must be
 * carried to the others.
 */
#include "Views/Shared/BatteryControl/PelmoxPillButton.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/ProgressSpinner.h"

namespace pelmox {
namespace {

using Look = PelmoxPillButtonStyle::Look;

// The platform's small spinner, before the pill scales it.
constexpr double smallSpinnerDiameter = 16;
// With 6 degrees a frame, a full turn takes 60 frames, about 960 milliseconds.
constexpr int spinnerFrameMs = 16;
constexpr double spinnerDegreesPerFrame = 6;
// The narrowest a compact label is squeezed to before it is only an ellipsis.
constexpr double compactLabelFloor = 24;

// For example, from 0.2 to 0.6 at 0.25 gives 0.3.
double lerp(double from, double to, double t) { return from + (to - from) * t; }

// Blends two looks field by field; at or beyond either end the look is returned unchanged, so `t`
// needs no clamping.
Look mix(const Look& a, const Look& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    Look out;
    const auto at = [&](double Look::*field) { out.*field = lerp(a.*field, b.*field, t); };
    // A numeric field added to `Look` must be listed here too, or it is left out of every look
    // between the two ends.
    for (double Look::*field :
         {&Look::gradientStart, &Look::gradientEnd, &Look::outline, &Look::capsuleGlow, &Look::badgeFill,
          &Look::badgeOutline, &Look::badgeGlow, &Look::glyph, &Look::outlineWidth, &Look::badgeGlowRadius,
          &Look::capsuleGlowRadius, &Look::capsuleGlowOffsetY, &Look::scale, &Look::labelOpacity}) {
        at(field);
    }
    return out;
}

FontSpec labelSpec(const PelmoxPillButtonStyle& style) {
    return {style.metrics().labelSize, FontWeight::semibold, FontDesign::rounded};
}

}  // namespace

PelmoxPillButton::PelmoxPillButton(const QString& title, PelmoxPillButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // A compact pill takes spare width and may shrink to `minimumSizeHint`; a regular one is not
    // laid out narrower than its size hint.
    setSizePolicy(style_.compact ? QSizePolicy::Expanding : QSizePolicy::Minimum, QSizePolicy::Fixed);
    setScaledFont(*this, labelSpec(style_));
    for (QVariantAnimation* animation : {&hover_, &press_}) {
        // Equal start and end values give both animations a current value of 0 before their first
        // run.
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    QObject::connect(this, &QAbstractButton::pressed, this,
                     [this] { animate(press_, 1, PelmoxPillButtonStyle::pressAnimation); });
    QObject::connect(this, &QAbstractButton::released, this,
                     [this] { animate(press_, 0, PelmoxPillButtonStyle::pressAnimation); });
}

void PelmoxPillButton::setEmphasized(bool emphasized) {
    // Returning early on an unchanged value spares a repaint when a caller sets its state
    // repeatedly.
    if (style_.emphasized == emphasized) return;
    style_.emphasized = emphasized;
    update();
}

void PelmoxPillButton::setLoading(bool loading) {
    if (style_.isLoading == loading) return;
    style_.isLoading = loading;
    // The timer depends on the loading flag, so it is started or stopped before the repaint.
    updateSpinner();
    update();
}

void PelmoxPillButton::setAccent(Color accent, std::string icon) {
    style_.accent = std::move(accent);
    style_.icon = std::move(icon);
    // A repaint is enough: neither the accent nor the icon enters the size hints.
    update();
}

// Blends by hover within the unpressed and the pressed pair, then between the two results by
// press. If a field is 0.2 at rest, 0.4 hovered, 0.6 pressed and 0.8 with both, then hover 0.5 and
// press 0.25 give 0.3 and 0.7, and finally 0.4. A hover and a press can therefore overlap without
// a jump.
Look PelmoxPillButton::currentLook() const {
    const bool enabled = isEnabled();
    const double hover = hover_.currentValue().toDouble();
    const double press = press_.currentValue().toDouble();
    const Look resting = mix(style_.look(enabled, false, false), style_.look(enabled, true, false), hover);
    const Look pressed = mix(style_.look(enabled, false, true), style_.look(enabled, true, true), hover);
    return mix(resting, pressed, press);
}

// Runs from wherever the value stands now, so a reversal is smooth: leaving the button at hover
// 0.4 goes from 0.4 to 0. The value is read first because setting new start and end values would
// change it.
void PelmoxPillButton::animate(QVariantAnimation& animation, double target, double seconds) {
    const double now = animation.currentValue().toDouble();
    animation.stop();
    if (reduceMotionOf(*this) || !isVisible()) {
        // With start and end both at the target, any point in time yields the target. The short
        // start and stop settle the value there without visible movement.
        animation.setStartValue(target);
        animation.setEndValue(target);
        animation.setCurrentTime(0);
        animation.setDuration(1);
        animation.start();
        animation.stop();
        update();
        return;
    }
    animation.setStartValue(now);
    animation.setEndValue(target);
    // The style gives seconds and Qt takes whole milliseconds, so 0.15 becomes 150.
    animation.setDuration(static_cast<int>(std::lround(seconds * 1000)));
    animation.start();
}

void PelmoxPillButton::setHovered(bool hovered) {
    // Remembers the pointer even while the button is disabled, so that `changeEvent` can restore
    // the hover look once it is enabled.
    hovered_ = hovered;
    animate(hover_, hovered_ && isEnabled() ? 1 : 0, PelmoxPillButtonStyle::hoverAnimation);
}

void PelmoxPillButton::enterEvent(QEnterEvent* event) {
    if (isEnabled()) setCursor(Qt::PointingHandCursor);
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PelmoxPillButton::leaveEvent(QEvent* event) {
    unsetCursor();
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PelmoxPillButton::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::EnabledChange:
            // Enabled again under the pointer: hover-active without a new enter.
            animate(hover_, hovered_ && isEnabled() ? 1 : 0, PelmoxPillButtonStyle::hoverAnimation);
            break;
        case QEvent::FontChange:
            // The size hints are measured from the font, so the layout has to ask for them again.
            updateGeometry();
            break;
        case QEvent::PaletteChange:
            update();
            break;
        default:
            break;
    }
    QAbstractButton::changeEvent(event);
}

void PelmoxPillButton::showEvent(QShowEvent* event) {
    // Loading may have been switched on while the button was hidden, when `updateSpinner` refuses
    // to start the timer.
    updateSpinner();
    QAbstractButton::showEvent(event);
}

void PelmoxPillButton::hideEvent(QHideEvent* event) {
    spinner_.stop();
    // Everything is put back to rest, so the button does not reappear hovered or half pressed.
    hovered_ = false;
    animate(hover_, 0, 0);
    animate(press_, 0, 0);
    QAbstractButton::hideEvent(event);
}

void PelmoxPillButton::updateSpinner() {
    if (style_.isLoading && isVisible() && !reduceMotionOf(*this)) {
        // A running timer is left alone, since starting it again would restart the current
        // interval.
        if (!spinner_.isActive()) spinner_.start(spinnerFrameMs, this);
    } else {
        spinner_.stop();
    }
}

void PelmoxPillButton::timerEvent(QTimerEvent* event) {
    // `QAbstractButton` has timers of its own, such as the one for auto-repeat, and these must
    // still reach it.
    if (event->timerId() != spinner_.timerId()) {
        QAbstractButton::timerEvent(event);
        return;
    }
    // Wrapped at a full turn, so 354 is followed by 0 and the angle does not grow without limit.
    spinnerAngle_ = std::fmod(spinnerAngle_ + spinnerDegreesPerFrame, 360.0);
    update();
}

QFont PelmoxPillButton::labelFont(double pixelSize) const {
    QFont base = font();
    // Pixel sizes are whole numbers and must be above zero, so 10.4 becomes 10 and anything
    // smaller than 1 becomes 1.
    base.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return base;
}

// Measured at the full font size, before any shrinking; both the size hint and the fitting below
// start from it.
double PelmoxPillButton::naturalLabelWidth() const { return QFontMetricsF(font()).horizontalAdvance(text()); }

// Only compact pills shrink their label, in proportion to the lack of room and no further than
// `labelMinimumScale`. A 20-pixel font with 80 of room for a label 100 wide gives 16. If the limit
// were 0.75, a label 200 wide would stop at 15 rather than 8, and painting would shorten it with
// an ellipsis. An empty label returns early, which also avoids a division by zero.
double PelmoxPillButton::labelPixelSize() const {
    const double natural = font().pixelSize();
    if (!style_.compact) return natural;
    const auto metrics = style_.metrics();
    const double room = capsuleRect().width() - metrics.paddingLeading - metrics.badgeSide - metrics.spacing -
                        metrics.paddingTrailing;
    const double wanted = naturalLabelWidth();
    if (wanted <= room || wanted <= 0) return natural;
    return natural * std::max(metrics.labelMinimumScale, room / wanted);
}

QSize PelmoxPillButton::sizeHint() const {
    const auto metrics = style_.metrics();
    const QFontMetricsF fontMetrics(font());
    const double width = metrics.paddingLeading + metrics.badgeSide + metrics.spacing + naturalLabelWidth() +
                         metrics.paddingTrailing;
    // The taller of badge and text decides the height, so an enlarged font is not cut off.
    const double height = std::max(metrics.badgeSide, fontMetrics.height()) + 2 * metrics.paddingVertical;
    // The margin is added on both sides because `capsuleRect` takes it off again to leave room for
    // the glow.
    return {static_cast<int>(std::ceil(width)) + 2 * glowMargin, static_cast<int>(std::ceil(height)) + 2 * glowMargin};
}

QSize PelmoxPillButton::minimumSizeHint() const {
    // A regular pill does not shrink its label, so its minimum is its full size.
    if (!style_.compact) return sizeHint();
    const auto metrics = style_.metrics();
    const double width = metrics.paddingLeading + metrics.badgeSide + metrics.spacing + compactLabelFloor +
                         metrics.paddingTrailing;
    return {static_cast<int>(std::ceil(width)) + 2 * glowMargin, sizeHint().height()};
}

QRectF PelmoxPillButton::capsuleRect() const {
    return QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
}

// Only the capsule accepts clicks, not the glow margin or the corners outside its round ends. The
// shape is tested unscaled, so the clickable area stays put while the pill is drawn at another
// scale.
bool PelmoxPillButton::hitButton(const QPoint& position) const {
    const QRectF capsule = capsuleRect();
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    return shape.contains(position);
}

void PelmoxPillButton::paintGlyph(QPainter& painter, const QRectF& badge, const QColor& color) const {
    const auto metrics = style_.metrics();
    if (style_.isLoading) {
        // The spinner takes the symbol's place in the badge, so loading does not move the label.
        paintSpinner(painter, badge.center(), smallSpinnerDiameter * metrics.spinnerScale, color, spinnerAngle_);
        return;
    }
    // The symbol as tall as its scaled font.
    const double side = font().pixelSize() * metrics.symbolSize / metrics.labelSize;
    drawSymbol(painter, style_.icon, QRectF(badge.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
               color);
}

void PelmoxPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const Look look = currentLook();
    const auto metrics = style_.metrics();
    const QRectF capsule = capsuleRect();
    const auto accent = [&](double opacity) { return resolvedColor(style_.accent, appearance, opacity); };

    // Moving the centre to the origin and back makes the pill grow or shrink around its middle
    // instead of its top left corner.
    painter.translate(capsule.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-capsule.center());

    const double radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    if (look.capsuleGlow > 0) {
        // Drawn before the fill, so the glow shows only around the capsule or through its
        // translucent parts. The layer covers the margin as well, giving the blur room to spread.
        paintBlurredLayer(painter, capsule.adjusted(-glowMargin, -glowMargin, glowMargin, glowMargin),
                          look.capsuleGlowRadius / 2, [&](QPainter& layer) {
                              layer.setRenderHint(QPainter::Antialiasing);
                              layer.fillPath(shape.translated(0, look.capsuleGlowOffsetY), accent(look.capsuleGlow));
                          });
    }
    QLinearGradient gradient(capsule.topLeft(), capsule.bottomRight());
    gradient.setColorAt(0, accent(look.gradientStart));
    gradient.setColorAt(1, accent(look.gradientEnd));
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(accent(look.outline), look.outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // The content: regular pills centre badge and label, compact ones start at the left.
    const double labelSize = labelPixelSize();
    const QFont font = labelFont(labelSize);
    const QFontMetricsF fontMetrics(font);
    const double room = capsule.width() - metrics.paddingLeading - metrics.badgeSide - metrics.spacing -
                        metrics.paddingTrailing;
    // Measured with the font actually used for drawing, then limited to the room left; a capsule
    // too narrow for its badge and paddings gives 0 rather than a negative width.
    const double labelWidth = std::min(fontMetrics.horizontalAdvance(text()), std::max(0.0, room));
    const double content = metrics.badgeSide + metrics.spacing + labelWidth;
    const double inner = capsule.width() - metrics.paddingLeading - metrics.paddingTrailing;
    // With 120 inside the paddings and 90 of content, a regular pill starts 15 further in. Content
    // wider than the space starts at the padding.
    const double left = capsule.left() + metrics.paddingLeading + (style_.compact ? 0 : std::max(0.0, (inner - content) / 2));
    const QRectF badge(left, capsule.center().y() - metrics.badgeSide / 2, metrics.badgeSide, metrics.badgeSide);

    if (look.badgeGlow > 0) {
        paintBlurredLayer(painter, badge.adjusted(-glowMargin * 2, -glowMargin * 2, glowMargin * 2, glowMargin * 2),
                          look.badgeGlowRadius / 2, [&](QPainter& layer) {
                              layer.setRenderHint(QPainter::Antialiasing);
                              layer.setPen(Qt::NoPen);
                              layer.setBrush(accent(look.badgeGlow));
                              layer.drawEllipse(badge);
                          });
    }
    painter.setPen(QPen(accent(look.badgeOutline), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(accent(look.badgeFill));
    // The inset of half the pen's width keeps the outline within the badge's square.
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    // On an emphasized pill the badge is filled with the accent itself: a glyph in the accent
    // would vanish into it (the stop square of "Halt top-off"), so it is drawn in white.
    const bool onFilledBadge = style_.emphasized && isEnabled();
    // A disabled pill keeps the look's own glyph colour even when emphasized.
    paintGlyph(painter, badge, onFilledBadge ? QColor(255, 255, 255, 235) : accent(look.glyph));

    const QRectF label(badge.right() + metrics.spacing, capsule.top(), labelWidth, capsule.height());
    painter.setFont(font);
    painter.setPen(resolvedColor(SystemColors::primary(), appearance, look.labelOpacity));
    // The extra 0.5 keeps rounding from putting an ellipsis on a label that just fits.
    const QString shown = fontMetrics.elidedText(text(), Qt::ElideRight, label.width() + 0.5);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    // The scale is dropped first, so the focus ring keeps its size and place while the pill is
    // pressed.
    painter.resetTransform();
    if (hasFocus()) paintFocusRing(painter, capsule.adjusted(-1, -1, 1, 1), radius + 1, appearance);
}

}  // namespace pelmox
