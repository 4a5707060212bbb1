#include "Views/Shared/RadialGaugeView.h"

#include <chrono>
#include <cmath>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "Services/TextScaleStore.h"
#include "Utilities/ThemeColors.h"
#include "Views/Shared/LayerBlur.h"
#include "Views/Shared/QPainterCanvas.h"
#include "Views/Shared/QtColor.h"

namespace pelmox {
namespace {

using namespace RadialGauge;

constexpr int frameIntervalMs = 16;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QPointF qpoint(CanvasPoint p) {
    return {p.x, p.y};
}

// The arc of radius r from gauge angle a0 to a1 over the top. Qt counts angles counterclockwise.
QPainterPath arcPath(const Geometry& g, double a0, double a1) {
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

// "Fraunces" when installed, otherwise the system's serif face.
QFont serifDisplay(double size) {
    static const bool hasFraunces = QFontDatabase::families().contains(QStringLiteral("Fraunces"));
    QFont font = hasFraunces ? QFont(QStringLiteral("Fraunces")) : QFont();
    if (!hasFraunces) {
        font.setStyleHint(QFont::Serif);
        font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    }
    font.setPixelSize(fontPixelSize(size));
    return font;
}

QColor mixed(const QColor& from, const QColor& to, double f) {
    f = std::clamp(f, 0.0, 1.0);
    auto mix = [f](float a, float b) { return a + (b - a) * static_cast<float>(f); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

}  // namespace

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
    angle_.settle(RadialGauge::targetAngle(wattage_).value_or(centerAngle));
    colorBlend_.settle(1);
    number_.setValue(readout().digits, 0, true);
    setAccessibleDescription(QString::fromStdString(readout().accessibilityValue));
    frameTimer_.setInterval(frameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
}

void RadialGaugeView::setTimeSource(TimeSource now) {
    now_ = std::move(now);
    angle_.settle(angle_.target());
    colorBlend_.settle(1);
}

void RadialGaugeView::setWattage(double wattage) {
    if (wattage == wattage_ || (std::isnan(wattage) && std::isnan(wattage_))) return;
    wattage_ = wattage;
    number_.setValue(readout().digits, now(), reduceMotion_);
    setAccessibleDescription(QString::fromStdString(readout().accessibilityValue));
    updateAnimated();
}

void RadialGaugeView::setColor(Color color) {
    if (color == color_) return;
    color_ = std::move(color);
    updateAnimated();
}

void RadialGaugeView::setAdapterWatts(std::optional<std::int64_t> adapterWatts) {
    adapterWatts_ = adapterWatts;
    update();
}

void RadialGaugeView::setCentered(bool centered) {
    centered_ = centered;
    update();
}

void RadialGaugeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    angle_.settle(RadialGauge::targetAngle(wattage_).value_or(angle_.target()));
    fromColor_ = toColor_ = color_;
    colorBlend_.settle(1);
}

void RadialGaugeView::updateAnimated() {
    const double t = now();
    // A wattage without a value leaves the needle where it is.
    const double target = RadialGauge::targetAngle(wattage_).value_or(angle_.value(t));
    if (reduceMotion_ || !appeared_) {
        angle_.settle(target);
        fromColor_ = toColor_ = color_;
        colorBlend_.settle(1);
    } else {
        angle_.retarget(target, t);
        if (!(color_ == toColor_)) {
            // The new motion starts from the colour drawn now, kept as a fixed colour per appearance.
            const auto light = drawnColor(Appearance::light), dark = drawnColor(Appearance::dark);
            fromColor_ = Color("gauge-blend", {light.redF(), light.greenF(), light.blueF(), light.alphaF()},
                               {dark.redF(), dark.greenF(), dark.blueF(), dark.alphaF()});
            toColor_ = color_;
            colorBlend_.settle(0);
            colorBlend_.retarget(1, t);
        }
    }
    scheduleFrame();
}

void RadialGaugeView::scheduleFrame() {
    update();
    const double t = now();
    const bool moving = !angle_.isSettled(t) || !colorBlend_.isSettled(t) || number_.isAnimating(t);
    if (moving && !frameTimer_.isActive()) frameTimer_.start();
    if (!moving) frameTimer_.stop();
}

double RadialGaugeView::drawnAngle() const {
    const double t = now_();
    return angle_.isSettled(t) ? angle_.target() : angle_.value(t);
}

QColor RadialGaugeView::drawnColor(Appearance appearance) const {
    const double t = now_();
    const double f = colorBlend_.isSettled(t) ? 1 : colorBlend_.value(t);
    return mixed(resolvedColor(fromColor_, appearance), resolvedColor(toColor_, appearance), f);
}

void RadialGaugeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = appearanceOf(*this);
    const Geometry g = RadialGauge::geometry(width(), height(), centered_);
    paintDial(painter, g, appearance);
    paintReadout(painter, g, appearance);
    scheduleFrame();
}

void RadialGaugeView::paintDial(QPainter& painter, const Geometry& g, Appearance appearance) {
    const double s = g.strokeWidth;
    const double angle = drawnAngle();
    const QColor color = drawnColor(appearance);
    painter.strokePath(arcPath(g, startAngle, endAngle),
                       roundPen(resolvedColor(SystemColors::label(), appearance, 0.08), s));

    const QPainterPath value = arcPath(g, std::min(angle, centerAngle), std::max(angle, centerAngle));
    const auto target = RadialGauge::targetAngle(wattage_);
    if (target && showsMotionGlow(angle, *target)) {
        QColor glow = color;
        glow.setAlphaF(glow.alphaF() * 0.4f);
        paintBlurredLayer(painter, value.boundingRect(), s * 0.38, [&](QPainter& layer) {
            layer.strokePath(value, QPen(glow, s * 1.2, Qt::SolidLine, Qt::RoundCap));
        });
    }
    painter.strokePath(value, roundPen(color, s));

    for (const auto& tick : ticks(g)) {
        painter.setPen(QPen(resolvedColor(SystemColors::label(), appearance, tick.opacity),
                            tick.lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(qpoint(tick.from), qpoint(tick.to));
    }

    if (const auto marker = adapterAngle(adapterWatts_)) {
        const QPainterPath bolt = boltPath(adapterBolt(g, *marker));
        const Color& blue = ThemeColors::blue();
        paintBlurredLayer(painter, bolt.boundingRect(), 2.5, [&](QPainter& layer) {
            layer.fillPath(bolt, resolvedColor(blue, appearance, 0.55));
        });
        painter.fillPath(bolt, resolvedColor(blue, appearance));
        painter.strokePath(bolt, QPen(resolvedColor(blue, appearance, 0.9), 0.75, Qt::SolidLine,
                                      Qt::FlatCap, Qt::RoundJoin));
    }

    const QPainterPath needle = needlePath(RadialGauge::needle(g, angle));
    paintBlurredLayer(painter, needle.boundingRect().translated(0.5, 1), 1.5, [&](QPainter& layer) {
        layer.fillPath(needle.translated(0.5, 1), QColor::fromRgbF(0, 0, 0, 0.28f));
    });
    painter.fillPath(needle, color);
}

void RadialGaugeView::paintReadout(QPainter& painter, const Geometry& g, Appearance appearance) {
    const auto text = readout();
    const auto m = readoutMetrics(g.radius);
    const QColor color = drawnColor(appearance);
    const double t = now();
    if (number_.slots().empty() && !text.digits.empty()) number_.setValue(text.digits, t, true);

    const QFont signFont = serifDisplay(m.signSize);
    const QFont numberFont = serifDisplay(m.numberSize);
    const QFont unitFont = serifDisplay(m.unitSize);
    QFont captionFont = QGuiApplication::font();
    captionFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    captionFont.setStyleHint(QFont::Monospace);
    captionFont.setWeight(QFont::DemiBold);
    const double textScale = TextScaleStore::shared().multiplier.get();
    captionFont.setPixelSize(fontPixelSize(m.captionSize * textScale));
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, m.captionTracking);

    const QString sign = QString::fromStdString(text.sign);
    const QFontMetricsF signMetrics(signFont), numberMetrics(numberFont), unitMetrics(unitFont),
        captionMetrics(captionFont);
    constexpr double spacing = 1, kerning = -0.5;
    const double signWidth = sign.isEmpty() ? 0 : signMetrics.horizontalAdvance(sign) + kerning;
    const double numberWidth = number_.width(numberFont);
    const double unitWidth = unitMetrics.horizontalAdvance(QStringLiteral("W")) + kerning;
    const double rowWidth = signWidth + (sign.isEmpty() ? 0 : spacing) + numberWidth + spacing + unitWidth;
    const QString caption = QString::fromStdString(text.subtitle);
    const double captionHeight = captionMetrics.height() + m.captionTopPadding;
    const double rowHeight = numberMetrics.ascent() + numberMetrics.descent();
    const double top = g.readoutCenter.y - (rowHeight + captionHeight) / 2;
    const double baseline = top + numberMetrics.ascent();

    double x = g.readoutCenter.x - rowWidth / 2;
    painter.setPen(color);
    if (!sign.isEmpty()) {
        painter.setFont(signFont);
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
    const std::string key = "gauge-caption|" + text.subtitle + "|" + cacheNumberText(m.captionSize) +
                            "|" + cacheNumberText(textScale);
    const LaidLabel& label = resolvedLabel(labels_, key, text.subtitle, captionFont, captionColor, 0);
    painter.setPen(captionColor);
    painter.setFont(captionFont);
    painter.drawStaticText(QPointF(g.readoutCenter.x - label.size.width() / 2,
                                   top + rowHeight + m.captionTopPadding),
                           label.text);
}

}  // namespace pelmox
