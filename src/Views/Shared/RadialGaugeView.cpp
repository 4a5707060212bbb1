/*
 * Paints a half-dial power gauge and moves its needle, value arc, colour and digits towards each
 * new reading. The setters store a value and then either ask for one repaint or retarget the
 * motions, which are read against one replaceable clock. While something moves on screen a frame
 * timer asks for repaints, and each paint works out the geometry afresh and samples the motions at
 * the current time. Parts that stay the same from frame to frame come from small image caches
 * whose keys hold what their pixels depend on.
 */
#include "Views/Shared/RadialGaugeView.h"

#include <chrono>
#include <cmath>
#include <memory>

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/BandedDrawing.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/KeptLayer.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {
namespace {

using namespace RadialGauge;

// Pixels per blur radius of the moving value arc's glow.
constexpr double kGlowPixelsPerRadius = 1.5;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QPointF qpoint(CanvasPoint p) {
    return {p.x, p.y};
}

// The arc of radius r from gauge angle a0 to a1 over the top. Qt counts angles counterclockwise.
QPainterPath arcPath(const Geometry& g, double a0, double a1) {
    // Qt draws arcs inside a bounding box, so the circle is given as the square around it. For a0
    // = 200 and a1 = 250 the path starts at Qt angle -200 and sweeps by -50, which is 50 degrees
    // clockwise on screen.
    const QRectF box(g.center.x - g.radius, g.center.y - g.radius, 2 * g.radius, 2 * g.radius);
    QPainterPath path;
    path.arcMoveTo(box, -a0);
    path.arcTo(box, -a0, -(a1 - a0));
    return path;
}

QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPainterPath needlePath(const Needle& n) {
    QPainterPath path;
    // Triangle and hub go into one path and are filled together. Under the default odd-even rule
    // the area where they overlap would be left as a hole.
    path.setFillRule(Qt::WindingFill);
    path.moveTo(qpoint(n.tip));
    path.lineTo(qpoint(n.baseLeft));
    path.lineTo(qpoint(n.baseRight));
    path.closeSubpath();
    path.addEllipse(qpoint(n.hubCenter), n.hubRadius, n.hubRadius);
    return path;
}

QPainterPath boltPath(const std::array<CanvasPoint, 6>& points) {
    QPainterPath path;
    path.moveTo(qpoint(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(qpoint(points[i]));
    path.closeSubpath();
    return path;
}

QFont serifDisplay(double size, FontWeight weight) { return serifDisplayFont(size, weight); }

QColor mixed(const QColor& from, const QColor& to, double f) {
    // A blend factor outside 0 to 1 would push channels beyond both end colours, so it is clamped
    // first. A channel going from 0.2 to 0.6 at f = 0.25 becomes 0.3; alpha is mixed the same way.
    f = std::clamp(f, 0.0, 1.0);
    auto mix = [f](float a, float b) { return a + (b - a) * static_cast<float>(f); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

}  // namespace

// The dial's parts that do not move, drawn once per size, appearance and charger rating: the
// track under the value arc, and the ticks and the charger bolt over it.
struct RadialGaugeView::StaticLayers {
    // Everything the two images depend on must be in this key, or a stale image is returned after
    // a change. The charger enters as its angle rather than its watts, because the angle is what
    // places the bolt; without one, no bolt is drawn.
    struct Key {
        QSize size;
        qreal pixelRatio = 1;
        bool centered = false;
        std::optional<double> adapterAngle;
        Appearance appearance = Appearance::light;
        bool operator==(const Key&) const = default;
    };
    Key key;
    QRectF area;  // what both layers cover, in points
    QImage under;
    QImage over;
};

// The needle's blurred shadow at the centre angle, per size and resolution.
struct RadialGaugeView::NeedleShadow {
    // The needle's angle is left out because the image is turned while painting, and the
    // appearance is left out because the shadow is the same translucent black in both.
    struct Key {
        QSize size;
        qreal pixelRatio = 1;
        bool centered = false;
        bool operator==(const Key&) const = default;
    };
    Key key;
    QRectF area;  // in points
    QImage image;
};

RadialGaugeView::RadialGaugeView(double wattage, Color color, ColorBlindMode colorBlindMode,
                                 std::optional<std::int64_t> adapterWatts, bool centered,
                                 QWidget* parent)
    : QWidget(parent),
      wattage_(wattage),
      color_(color),
      colorBlindMode_(colorBlindMode),
      adapterWatts_(adapterWatts),
      centered_(centered),
      now_(steadySeconds),
      fromColor_(color),
      toColor_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Power gauge"));
    // Needle and colour start out settled, so a new gauge has nothing to animate. A wattage
    // without an angle rests the needle at the centre.
    angle_.settle(RadialGauge::targetAngle(wattage_).value_or(centerAngle));
    colorBlend_.settle(1);
    number_.setValue(readout().digits, 0, true);
    setAccessibleDescription(QString::fromStdString(readout().accessibilityValue));
}

RadialGaugeView::~RadialGaugeView() = default;

void RadialGaugeView::setTimeSource(TimeSource now) {
    now_ = std::move(now);
    // Running motions hold start times from the old clock, which mean nothing on the new one, so
    // needle and colour jump to their targets.
    angle_.settle(angle_.target());
    colorBlend_.settle(1);
}

void RadialGaugeView::setWattage(double wattage) {
    // NaN never equals itself, so without the second test a repeated NaN reading would count as a
    // change every time.
    if (wattage == wattage_ || (std::isnan(wattage) && std::isnan(wattage_))) return;
    // Stored before anything else, because readout() and updateAnimated() both work from this
    // member.
    wattage_ = wattage;
    // Like the needle, the digits roll only once the gauge is on screen.
    number_.setValue(readout().digits, now(), reduceMotionOf(*this) || !appeared_);
    setAccessibleDescription(QString::fromStdString(readout().accessibilityValue));
    updateAnimated();
}

void RadialGaugeView::setColor(Color color) {
    if (color == color_) return;
    // toColor_ still holds the previous target here; updateAnimated() compares the two to see that
    // a blend has to start.
    color_ = std::move(color);
    updateAnimated();
}

void RadialGaugeView::setAdapterWatts(std::optional<std::int64_t> adapterWatts) {
    // Hosts hand every reading's value; an unchanged one repaints nothing.
    if (adapterWatts == adapterWatts_) return;
    adapterWatts_ = adapterWatts;
    update();
}

void RadialGaugeView::setCentered(bool centered) {
    if (centered == centered_) return;
    // No cache needs clearing by hand: the flag is part of both layer keys, so the next paint
    // misses and draws the images again.
    centered_ = centered;
    update();
}

void RadialGaugeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PaintedBackdrop::adoptOpacity(*this);
    // The caption follows the window's type size.
    if (auto* environment = HostEnvironment::of(*this)) {
        environmentObserver_ = environment->changed.connect([this] { update(); });
    }
    if (appeared_) {
        // A motion cut short by hiding carries on.
        runFrameTimerWhileMoving();
        return;
    }
    appeared_ = true;
    // The first show jumps to the present values, so nothing sweeps in from what the gauge held
    // before it was visible.
    angle_.settle(RadialGauge::targetAngle(wattage_).value_or(angle_.target()));
    fromColor_ = toColor_ = color_;
    colorBlend_.settle(1);
}

void RadialGaugeView::updateAnimated() {
    // One time for both motions, so needle and colour leave at the same instant.
    const double t = now();
    // A wattage without a value leaves the needle where it is.
    const double target = RadialGauge::targetAngle(wattage_).value_or(angle_.value(t));
    if (reduceMotionOf(*this) || !appeared_) {
        angle_.settle(target);
        fromColor_ = toColor_ = color_;
        colorBlend_.settle(1);
    } else {
        angle_.retarget(target, t);
        // The blend restarts only when the target colour differs. A new wattage in the middle of a
        // blend moves the needle and lets the colour carry on.
        if (!(color_ == toColor_)) {
            // The new motion starts from the colour drawn now, kept as a fixed colour per appearance.
            const auto light = drawnColor(Appearance::light), dark = drawnColor(Appearance::dark);
            fromColor_ = Color("gauge-blend", {light.redF(), light.greenF(), light.blueF(), light.alphaF()},
                               {dark.redF(), dark.greenF(), dark.blueF(), dark.alphaF()});
            toColor_ = color_;
            // Zero now stands for the colour just captured, so the picture does not jump. This
            // must come after both drawnColor() calls, which still need the old blend value and
            // end colours.
            colorBlend_.settle(0);
            colorBlend_.retarget(1, t);
        }
    }
    scheduleFrame();
}

void RadialGaugeView::scheduleFrame() {
    // Asked for even when nothing moves, so that a change applied without motion is painted too.
    update();
    runFrameTimerWhileMoving();
}

bool RadialGaugeView::isMoving() const {
    const double t = now();
    return !angle_.isSettled(t) || !colorBlend_.isSettled(t) || number_.isAnimating(t);
}

void RadialGaugeView::runFrameTimerWhileMoving() {
    // Frames come from the timer alone, and only while something moves on screen: a paint never
    // asks for the next one.
    const bool moving = isVisible() && isMoving();
    if (moving && !frameTimer_.isActive()) frameTimer_.start();
    // The timer's callback asks for a repaint before it comes here, so the tick that finds
    // everything settled still gets its last frame painted.
    if (!moving) frameTimer_.stop();
}

void RadialGaugeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the ticking stops. The motions are functions of the clock, so they go on unseen, and
    // showEvent() restarts the timer if some time is left.
    frameTimer_.stop();
}

double RadialGaugeView::drawnAngle() const {
    const double t = now_();
    // Once settled, the exact target is returned instead of the motion's own value, so no small
    // remainder stays in the resting needle.
    return angle_.isSettled(t) ? angle_.target() : angle_.value(t);
}

QColor RadialGaugeView::drawnColor(Appearance appearance) const {
    const double t = now_();
    const double f = colorBlend_.isSettled(t) ? 1 : colorBlend_.value(t);
    // Both ends are resolved for the same appearance before mixing, so the blend never crosses
    // light and dark variants.
    return mixed(resolvedColor(fromColor_, appearance), resolvedColor(toColor_, appearance), f);
}

void RadialGaugeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintedBackdrop::layUnder(painter, *this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = appearanceOf(*this);
    const Geometry g = RadialGauge::geometry(width(), height(), centered_);
    paintDial(painter, g, appearance);
    paintReadout(painter, g, appearance);
}

namespace {

// A kept layer of the dial, drawn antialiased.
QImage dialLayer(const QRectF& area, qreal pixelRatio, const std::function<void(QPainter&)>& draw) {
    return layerImage(area, pixelRatio, [&](QPainter& painter) {
        // The image has a painter of its own, which does not take over the hints set on the
        // widget's painter.
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    });
}

}  // namespace

const RadialGaugeView::StaticLayers& RadialGaugeView::staticLayers(const Geometry& g,
                                                                   qreal pixelRatio,
                                                                   Appearance appearance) {
    const StaticLayers::Key key{size(), pixelRatio, centered_, adapterAngle(adapterWatts_), appearance};
    if (layers_ && layers_->key == key) return *layers_;
    // Two entries, the latest used first. On a miss they swap; if the other one fits, it is
    // returned, as when ratios 1 and 2 alternate. Otherwise layers_ now holds the older entry,
    // which is replaced below, and the recent one is kept. The returned reference points into this
    // cache, so do not hold it beyond the paint.
    std::swap(layers_, otherLayers_);
    if (layers_ && layers_->key == key) return *layers_;
    const double s = g.strokeWidth;
    // Ticks reach 1.35 s past the radius; the track's caps and the bolt's glow hang below the
    // centre. Whole pixels, so the layers land on the device grid.
    const double reach = g.radius + 1.4 * s + 10;
    // With radius 100 and stroke 10, reach is 100 + 14 + 10 = 124. The area then runs 124 to each
    // side and above the centre and 10 + 10 = 20 below it.
    const QRectF dial(g.center.x - reach, g.center.y - reach, 2 * reach, reach + s + 10);
    // Flooring the corner moves the far edge back by up to a point, which the extra 1 makes up.
    // Left 10.7 and width 248.4 end at 259.1; floored and rounded up alone they would end at 259,
    // with the extra point at 260.
    const QRectF area = QRectF(std::floor(dial.left()), std::floor(dial.top()),
                               std::ceil(dial.width()) + 1, std::ceil(dial.height()) + 1)
                            .intersected(QRectF(rect()));
    auto layers = std::make_unique<StaticLayers>();
    layers->key = key;
    layers->area = area;
    layers->under = dialLayer(area, pixelRatio, [&](QPainter& painter) {
        painter.strokePath(arcPath(g, startAngle, endAngle),
                           roundPen(resolvedColor(SystemColors::label(), appearance, 0.08), s));
    });
    layers->over = dialLayer(area, pixelRatio, [&](QPainter& painter) {
        for (const auto& tick : ticks(g)) {
            painter.setPen(QPen(resolvedColor(SystemColors::label(), appearance, tick.opacity),
                                tick.lineWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(qpoint(tick.from), qpoint(tick.to));
        }
        if (!key.adapterAngle) return;
        const QPainterPath bolt = boltPath(adapterBolt(g, *key.adapterAngle));
        const Color& blue = ThemeColors::blue();
        // The glow goes down first, so the sharp fill and outline lie on top of it.
        paintBlurredLayer(painter, bolt.boundingRect(), 2.5, [&](QPainter& layer) {
            layer.fillPath(bolt, resolvedColor(blue, appearance, 0.55));
        });
        painter.fillPath(bolt, resolvedColor(blue, appearance));
        painter.strokePath(bolt, QPen(resolvedColor(blue, appearance, 0.9), 0.75, Qt::SolidLine,
                                      Qt::FlatCap, Qt::RoundJoin));
    });
    layers_ = std::move(layers);
    return *layers_;
}

const RadialGaugeView::NeedleShadow& RadialGaugeView::needleShadow(const Geometry& g, qreal pixelRatio) {
    const NeedleShadow::Key key{size(), pixelRatio, centered_};
    if (needleShadow_ && needleShadow_->key == key) return *needleShadow_;
    std::swap(needleShadow_, otherNeedleShadow_);
    if (needleShadow_ && needleShadow_->key == key) return *needleShadow_;
    constexpr double blur = 1.5;
    const QPainterPath needle = needlePath(RadialGauge::needle(g, centerAngle));
    const QRectF bounds = needle.boundingRect();
    // The blur spreads past the needle's outline, so the image gets 3 * 1.5 + 1 = 5.5 points of
    // room on each side; a tighter one would cut the soft edge off.
    const QRectF area = bounds.adjusted(-3 * blur - 1, -3 * blur - 1, 3 * blur + 1, 3 * blur + 1);
    auto shadow = std::make_unique<NeedleShadow>();
    shadow->key = key;
    shadow->area = area;
    shadow->image = dialLayer(area, pixelRatio, [&](QPainter& painter) {
        paintBlurredLayer(painter, bounds, blur, [&](QPainter& layer) {
            layer.fillPath(needle, QColor::fromRgbF(0, 0, 0, 0.28f));
        });
    });
    needleShadow_ = std::move(shadow);
    return *needleShadow_;
}

void RadialGaugeView::paintDial(QPainter& painter, const Geometry& g, Appearance appearance) {
    const double s = g.strokeWidth;
    const double angle = drawnAngle();
    const QColor color = drawnColor(appearance);
    const StaticLayers& layers = staticLayers(g, targetPixelRatio(painter), appearance);
    painter.drawImage(layers.area.topLeft(), layers.under);

    // The needle may stand on either side of the centre, and ordering the two angles keeps the
    // sweep from going negative. At 20 degrees before the centre the arc runs from the needle to
    // the centre, at 30 past it from the centre to the needle.
    const QPainterPath value = arcPath(g, std::min(angle, centerAngle), std::max(angle, centerAngle));
    const auto target = RadialGauge::targetAngle(wattage_);
    if (target && showsMotionGlow(angle, *target)) {
        QColor glow = color;
        // Scaled rather than set, so a colour that is already translucent gets a fainter glow in
        // proportion.
        glow.setAlphaF(glow.alphaF() * 0.4f);
        // Faint, wide and only while the needle moves: a coarse layer shows no difference and
        // keeps each frame's blur small.
        paintBlurredLayer(
            painter, value.boundingRect(), s * 0.38,
            [&](QPainter& layer) { layer.strokePath(value, QPen(glow, s * 1.2, Qt::SolidLine, Qt::RoundCap)); },
            kGlowPixelsPerRadius);
    }
    painter.strokePath(value, roundPen(color, s));

    painter.drawImage(layers.area.topLeft(), layers.over);

    // The needle's shadow, blurred once, turns with the needle about the dial's centre.
    const NeedleShadow& shadow = needleShadow(g, targetPixelRatio(painter));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The last transform called acts first: the image moves to the origin, turns, then moves back
    // with the offset of 0.5 and 1. As the offset comes after the turn, the shadow falls to the
    // lower right at every needle angle.
    painter.translate(QPointF(0.5, 1) + qpoint(g.center));
    // The image was drawn with the needle at centerAngle, so only the difference is turned; 25
    // degrees past the centre rotates it by 25, clockwise like the gauge's angles.
    painter.rotate(angle - centerAngle);
    painter.translate(-qpoint(g.center));
    drawImageInBands(painter, shadow.area, shadow.image);
    painter.restore();
    painter.fillPath(needlePath(RadialGauge::needle(g, angle)), color);
}

void RadialGaugeView::paintReadout(QPainter& painter, const Geometry& g, Appearance appearance) {
    const auto text = readout();
    const auto m = readoutMetrics(g.radius);
    const QColor color = drawnColor(appearance);
    const double t = now();
    if (number_.slots().empty() && !text.digits.empty()) number_.setValue(text.digits, t, true);

    // The number row keeps its size; only the caption follows the reader's type size.
    const QFont signFont = serifDisplay(m.signSize, FontWeight::regular);
    const QFont numberFont = serifDisplay(m.numberSize, FontWeight::medium);
    const QFont unitFont = serifDisplay(m.unitSize, FontWeight::regular);
    const QFont captionFont = scaledFont(
        {m.captionSize, FontWeight::semibold, FontDesign::monospaced, false, m.captionTracking}, *this);

    const QString sign = QString::fromStdString(text.sign);
    const QFontMetricsF signMetrics(signFont), numberMetrics(numberFont), unitMetrics(unitFont),
        captionMetrics(captionFont);
    constexpr double spacing = 1, kerning = -0.5;
    // Sign and unit carry the kerning in their measured widths. A missing sign adds neither width
    // nor spacing, so the rest of the row is still centred.
    const double signWidth = sign.isEmpty() ? 0 : signMetrics.horizontalAdvance(sign) + kerning;
    const double numberWidth = number_.width(numberFont);
    const double unitWidth = unitMetrics.horizontalAdvance(QStringLiteral("W")) + kerning;
    const double rowWidth = signWidth + (sign.isEmpty() ? 0 : spacing) + numberWidth + spacing + unitWidth;
    const QString caption = QString::fromStdString(text.subtitle);
    const double captionHeight = captionMetrics.height() + m.captionTopPadding;
    const double rowHeight = numberMetrics.ascent() + numberMetrics.descent();
    // Number row and caption are centred as one block. With the centre at 100, a row of 40 and a
    // caption of 14 with its padding, the top is 100 - 27 = 73.
    const double top = g.readoutCenter.y - (rowHeight + captionHeight) / 2;
    const double baseline = top + numberMetrics.ascent();

    double x = g.readoutCenter.x - rowWidth / 2;
    painter.setPen(color);
    if (!sign.isEmpty()) {
        painter.setFont(signFont);
        // Text is placed by its baseline and y grows downwards, so a positive offset lifts the
        // smaller sign above the number's baseline.
        painter.drawText(QPointF(x, baseline - m.signBaselineOffset), sign);
        x += signWidth + spacing;
    }
    number_.paint(painter, QPointF(x, baseline), numberFont, color, m.flipDistance, t);
    x += numberWidth + spacing;
    QColor unitColor = color;
    unitColor.setAlphaF(unitColor.alphaF() * 0.65f);
    painter.setPen(unitColor);
    painter.setFont(unitFont);
    painter.drawText(QPointF(x, baseline - m.unitBaselineOffset), QStringLiteral("W"));

    QColor captionColor = color;
    captionColor.setAlphaF(captionColor.alphaF() * 0.55f);
    // Text and font decide the caption's layout, so both are in the key; a new type size gives a
    // new font key and with it a new layout.
    const std::string key = "gauge-caption|" + text.subtitle + "|" + captionFont.key().toStdString();
    const LaidLabel& label = resolvedLabel(labels_, key, text.subtitle, captionFont, captionColor, 0);
    painter.setPen(captionColor);
    painter.setFont(captionFont);
    // Static text is placed by its top left corner, not by a baseline, so y is the bottom of the
    // number row plus the padding.
    painter.drawStaticText(QPointF(g.readoutCenter.x - label.size.width() / 2,
                                   top + rowHeight + m.captionTopPadding),
                           label.text);
}

}  // namespace pelmox
