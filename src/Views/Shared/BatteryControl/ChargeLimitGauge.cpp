/*
 * Draws a battery-shaped slider for the charge limit and turns mouse, key and assistive input into
 * changes of that limit. Input passes from the slider to a control object owned by the gauge,
 * whose callbacks repaint the affected children, notify assistive technologies and then call the
 * owner's functions. The header, slider and readout keep no copy of the percent or limit; they
 * read both from the gauge whenever they paint. State set from outside takes the same repaint path
 * but does not call the owner back from here. Accessible interfaces for the three children come
 * from a factory registered when the first gauge is built.
 */
#include "Views/Shared/BatteryControl/ChargeLimitGauge.h"

#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"

namespace pelmox {
namespace {

using Metrics = ChargeLimitGaugeMetrics;
namespace Text = ChargeLimitGaugeText;

const FontSpec headerLabelFont{9, FontWeight::semibold, FontDesign::monospaced, false, 1.4};
const FontSpec headerValueFont{14, FontWeight::semibold, FontDesign::monospaced, true};
const FontSpec readoutFont{16, FontWeight::semibold, FontDesign::monospaced, true};
const FontSpec hintFont{10};
// The hint may shrink to this share of its size before it is shortened, so a 10-point hint stops
// at 8.
constexpr double hintMinimumScale = 0.8;
// A shadow's radius spreads about twice the deviation of its blur.
constexpr double glowDeviation = Metrics::glowRadius / 2;

QRectF qrect(const CanvasRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// Height of a row in which two fonts share a baseline. The larger ascent and the larger descent
// may come from different fonts: ascents 12 and 9 with descents 3 and 4 need 16, although neither
// font alone is higher than 15. Rounding up keeps a fraction of a pixel from being cut.
int lineHeight(const QFont& first, const QFont& second) {
    const QFontMetricsF a(first);
    const QFontMetricsF b(second);
    return static_cast<int>(std::ceil(std::max(a.ascent(), b.ascent()) + std::max(a.descent(), b.descent())));
}

// The gauge as assistive technologies see it.
class GaugeHeaderAccessible final : public QAccessibleWidget {
public:
    explicit GaugeHeaderAccessible(ChargeLimitGaugeHeader* header)
        : QAccessibleWidget(header, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        // The unchecked cast holds because the header's constructor makes the gauge its parent and
        // the gauge's own layout keeps it there. Placing the header in another container would
        // break it.
        const auto& gauge = *static_cast<const ChargeLimitGauge*>(widget()->parentWidget());
        switch (kind) {
            case QAccessible::Name:
                return QString::fromUtf8(Text::headerAccessibleLabel);
            case QAccessible::Value:
                return qtext(Text::currentAccessibleValue(gauge.currentPercent()));
            default:
                return QAccessibleWidget::text(kind);
        }
    }
};

// Presents the slider as an adjustable element. Nothing is cached, so name, value and hint are
// worked out from the gauge's state at each request.
class GaugeSliderAccessible final : public QAccessibleWidget {
public:
    explicit GaugeSliderAccessible(ChargeLimitGaugeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        const ChargeLimitGauge& gauge = slider().gauge();
        switch (kind) {
            case QAccessible::Name:
                return QString::fromUtf8(Text::sliderAccessibleLabel);
            case QAccessible::Value:
                return qtext(Text::sliderAccessibleValue(gauge.limit(), gauge.isReady(), gauge.isLimitSet()));
            // Both kinds give the same hint, so it is found whichever of the two an assistive
            // technology asks for.
            case QAccessible::Description:
            case QAccessible::Help:
                return QString::fromUtf8(Text::sliderAccessibleHint);
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    // This replaces the base class's list, so increase and decrease are what is offered, and
    // doAction ignores other names.
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }

    // At once, unlike the keys; never a commit.
    void doAction(const QString& action) override {
        if (action == increaseAction()) adjust(+1);
        if (action == decreaseAction()) adjust(-1);
    }

private:
    // Valid because gaugeAccessible creates this interface just for objects whose class name
    // matched the slider's.
    ChargeLimitGaugeSlider& slider() const { return *static_cast<ChargeLimitGaugeSlider*>(widget()); }
    void adjust(int delta) const { slider().gauge().adjust(delta); }
};

// The readout repeats the slider: hidden from assistive technologies.
class GaugeReadoutAccessible final : public QAccessibleWidget {
public:
    explicit GaugeReadoutAccessible(ChargeLimitGaugeReadout* readout)
        : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Set even while the widget is on screen; the other state flags stay as the base class
        // reports them.
        state.invisible = true;
        return state;
    }
};

// Qt calls this with the class name of whatever object needs an interface, so foreign classes must
// get null to let other factories answer. The names compared include the namespace and come from
// each class's own meta-object, which is why the three widgets need Q_OBJECT. Qt takes ownership
// of the returned interface.
QAccessibleInterface* gaugeAccessible(const QString& className, QObject* object) {
    if (object == nullptr) return nullptr;
    if (className == QLatin1String(ChargeLimitGaugeHeader::staticMetaObject.className())) {
        return new GaugeHeaderAccessible(static_cast<ChargeLimitGaugeHeader*>(object));
    }
    if (className == QLatin1String(ChargeLimitGaugeSlider::staticMetaObject.className())) {
        return new GaugeSliderAccessible(static_cast<ChargeLimitGaugeSlider*>(object));
    }
    if (className == QLatin1String(ChargeLimitGaugeReadout::staticMetaObject.className())) {
        return new GaugeReadoutAccessible(static_cast<ChargeLimitGaugeReadout*>(object));
    }
    return nullptr;
}

// A shape filled with `color` and blurred, with room for the blur around it; drawn centred on
// the shape. Made once per colour and pixel ratio.
QImage blurredShape(QSizeF shape, double cornerRadius, const QColor& color, qreal pixelRatio) {
    // At three deviations a blur has faded to almost nothing, so the image's edge does not show as
    // a cut. A deviation of 4 gives a margin of 12 on each side.
    const double margin = 3 * glowDeviation;
    const QSizeF size(shape.width() + 2 * margin, shape.height() + 2 * margin);
    // The buffer is sized in device pixels, while the ratio set on the next line lets the painter
    // work in logical ones: 40 logical pixels at ratio 2 are 80 in the buffer.
    QImage image((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialised pixels, which would otherwise show around the shape.
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before blurImage changes the same pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), shape), cornerRadius, cornerRadius);
    }
    // The blur works on raw pixels, so its deviation is scaled too; without that the glow would
    // look half as wide at ratio 2.
    blurImage(image, glowDeviation * pixelRatio);
    return image;
}

void drawCentred(QPainter& painter, const QImage& image, QPointF centre) {
    // Back to logical size. The margin is equal on all sides, so centring the image also centres
    // the shape inside it.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image);
}

}  // namespace

ChargeLimitGauge::ChargeLimitGauge(QWidget* parent) : QWidget(parent) {
    // A function-local static runs its initialiser once per process, however many gauges are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gaugeAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("ChargeLimitGauge"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The forwarding functions look up the owner's callbacks at call time, so these may be
    // assigned or replaced after construction. Each is tested first because calling an empty
    // std::function throws. Repainting is requested before the owner is told, so the gauge is up
    // to date whatever the owner does next.
    control_.onChange = [this] {
        limitChanged();
        if (onChange) onChange();
    };
    control_.onCommit = [this] {
        if (onCommit) onCommit();
    };
    control_.onInteractingChanged = [this](bool interacting) {
        if (onInteractingChanged) onInteractingChanged(interacting);
    };
    // The children must exist before limitChanged or a setter runs, since those use the pointers
    // without a check.
    header_ = new ChargeLimitGaugeHeader(*this);
    slider_ = new ChargeLimitGaugeSlider(*this);
    readout_ = new ChargeLimitGaugeReadout(*this);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(header_);
    // The slider widget reaches `overflow` beyond its visible area above and below. Taking that
    // off the spacing keeps the visible gap at rowSpacing: for a gap of 10 the layout adds 4 and
    // the overflow supplies 6.
    rows->addSpacing(static_cast<int>(Metrics::rowSpacing) - ChargeLimitGaugeSlider::overflow);
    rows->addWidget(slider_);
    rows->addSpacing(static_cast<int>(Metrics::rowSpacing) - ChargeLimitGaugeSlider::overflow);
    rows->addWidget(readout_);
}

// An empty percent means the charge is unknown. The header's text and the slider's fill depend on
// it; the readout does not and is left alone.
void ChargeLimitGauge::setCurrentPercent(std::optional<int> percent) {
    if (percent == currentPercent_) return;
    currentPercent_ = percent;
    header_->update();
    slider_->update();
    QAccessibleValueChangeEvent event(header_, qtext(Text::currentAccessibleValue(percent)));
    QAccessible::updateAccessibility(&event);
}

void ChargeLimitGauge::setLimit(double limit) {
    // An exact comparison of doubles, so 80 and 80.4 count as different limits, while repeating
    // the same value costs neither a repaint nor an event.
    if (limit == control_.limit()) return;
    control_.setCallerLimit(limit);
    limitChanged();
}

void ChargeLimitGauge::setReady(bool ready) {
    if (ready == control_.isReady()) return;
    control_.setReady(ready);
    // Asked of the control after its state has changed, since readiness alone does not decide
    // whether input is taken: a lock counts too.
    slider_->setFocusPolicy(control_.acceptsInput() ? Qt::TabFocus : Qt::NoFocus);
    // Changing the focus policy does not take away focus already held, so it is dropped
    // explicitly; focusOutEvent then tells the control.
    if (!control_.acceptsInput() && slider_->hasFocus()) slider_->clearFocus();
    slider_->setToolTip(qtext(Text::tooltip(ready)));
    limitChanged();
}

void ChargeLimitGauge::setLimitSet(bool limitSet) {
    if (limitSet == limitSet_) return;
    limitSet_ = limitSet;
    limitChanged();
}

void ChargeLimitGauge::setLocked(bool locked) {
    if (locked == control_.isLocked()) return;
    control_.setLocked(locked);
    slider_->setFocusPolicy(control_.acceptsInput() ? Qt::TabFocus : Qt::NoFocus);
    if (locked && slider_->hasFocus()) slider_->clearFocus();
    limitChanged();
}

// Shared end of each change to the limit, readiness, lock or limit-set flag, because the readout
// and the slider's spoken value depend on them. It asks for repaints and not for a new layout, and
// Qt merges several requests into one paint.
void ChargeLimitGauge::limitChanged() {
    slider_->update();
    readout_->update();
    QAccessibleValueChangeEvent event(slider_, qtext(Text::sliderAccessibleValue(limit(), isReady(), limitSet_)));
    QAccessible::updateAccessibility(&event);
}

ChargeLimitGaugeHeader::ChargeLimitGaugeHeader(ChargeLimitGauge& gauge) : QWidget(&gauge), gauge_(gauge) {
    setObjectName(QStringLiteral("ChargeLimitGaugeHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The value's font; the label's is taken from the same environment when drawn.
    setScaledFont(*this, headerValueFont);
}

// Room is reserved for the widest value, "100%", so the hint does not change as the percent does.
// The 8 is the least gap between label and value.
QSize ChargeLimitGaugeHeader::sizeHint() const {
    const QFont label = scaledFont(headerLabelFont, *this);
    const int width = QFontMetrics(label).horizontalAdvance(QString::fromUtf8(Text::headerLabel)) + 8 +
                      QFontMetrics(font()).horizontalAdvance(QStringLiteral("100%"));
    return {width, lineHeight(label, font())};
}

void ChargeLimitGaugeHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QFont label = scaledFont(headerLabelFont, *this);
    // Both texts are drawn from the larger ascent so that they stand on one line despite their
    // different sizes.
    const double baseline = std::max(QFontMetricsF(label).ascent(), QFontMetricsF(font()).ascent());
    painter.setFont(label);
    painter.setPen(resolvedColor(SystemColors::primary(), appearance, 0.55));
    painter.drawText(QPointF(0, baseline), QString::fromUtf8(Text::headerLabel));
    const QString value = qtext(Text::currentValue(gauge_.currentPercent()));
    painter.setFont(font());
    painter.setPen(resolvedColor(ThemeColors::teal(), appearance));
    painter.drawText(QPointF(width() - QFontMetricsF(font()).horizontalAdvance(value), baseline), value);
}

void ChargeLimitGaugeHeader::changeEvent(QEvent* event) {
    // The vertical size policy is Fixed, so the row's height comes from sizeHint; without this
    // call a new font would be painted into the old height.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

ChargeLimitGaugeSlider::ChargeLimitGaugeSlider(ChargeLimitGauge& gauge) : QWidget(&gauge), gauge_(gauge) {
    setObjectName(QStringLiteral("ChargeLimitGaugeSlider"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With an area of 50 and an overflow of 6 on both sides the widget is 62 high.
    setFixedHeight(static_cast<int>(Metrics::sliderHeight) + 2 * overflow);
    // Without tracking, Qt sends moves just while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Matches a gauge that is not ready yet; setReady and setLocked revise the policy later.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(qtext(Text::tooltip(false)));
}

// The pointer area in widget coordinates. It starts at x = 0, so event x positions need no shift,
// but at y = 6 because of the overflow.
QRectF ChargeLimitGaugeSlider::area() const {
    return {0, static_cast<double>(overflow), ChargeLimitGaugeGeometry::areaWidth(width()), Metrics::sliderHeight};
}

// Worked out anew from the current width and limit on each call, so a resize or a new limit cannot
// leave it stale.
ChargeLimitGaugeGeometry ChargeLimitGaugeSlider::batteryGeometry() const {
    return ChargeLimitGaugeGeometry::of(area().width(), gauge_.limit());
}

QSize ChargeLimitGaugeSlider::sizeHint() const {
    return {240, height()};
}

// The body never gets narrower than its minimum; a narrower slot cuts the terminal off.
QSize ChargeLimitGaugeSlider::minimumSizeHint() const {
    return {static_cast<int>(Metrics::minimumBodyWidth + Metrics::terminalSpacing + Metrics::terminalWidth), height()};
}

void ChargeLimitGaugeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const ChargeLimitGaugeGeometry geometry = batteryGeometry();
    // The battery's geometry counts y from the top of the area, so the painter is moved down to
    // where area() begins.
    painter.translate(0, overflow);
    // Body.
    const QRectF body = qrect(geometry.body());
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.18), 1));
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(0.22 * 255))));
    // A one-pixel pen is centred on its path; the half-pixel inset keeps the whole stroke inside
    // the body and sharp.
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::bodyCornerRadius, Metrics::bodyCornerRadius);
    // Terminal, centred on the body's height.
    const QRectF terminal(geometry.width + Metrics::terminalSpacing, body.center().y() - Metrics::terminalHeight / 2,
                          Metrics::terminalWidth, Metrics::terminalHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(SystemColors::primary(), appearance, 0.32));
    painter.drawRoundedRect(terminal, 1.5, 1.5);
    // Charge.
    const QRectF fill = qrect(geometry.fill(gauge_.currentPercent()));
    // Nothing is filled for an unknown charge or one that gives no width.
    if (gauge_.currentPercent() && fill.width() > 0) {
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, resolvedColor(ThemeColors::teal(), appearance, 0.55));
        gradient.setColorAt(1, resolvedColor(ThemeColors::teal(), appearance, 0.18));
        painter.setBrush(gradient);
        painter.drawRoundedRect(fill, Metrics::fillCornerRadius, Metrics::fillCornerRadius);
    }
    if (gauge_.isReady()) drawHandle(painter, geometry);
}

// Paints back to front: the bar's glow, the bar, the knob's glow, the knob. The bar glows just
// while the handle is active, whereas the knob keeps its glow and grows instead.
void ChargeLimitGaugeSlider::drawHandle(QPainter& painter, const ChargeLimitGaugeGeometry& geometry) {
    const Appearance appearance = appearanceOf(*this);
    const QColor beige = resolvedColor(ThemeColors::beige(), appearance);
    const Glow& shine = glow(beige, targetPixelRatio(painter));
    const bool active = gauge_.isActive();
    const QRectF bar = qrect(geometry.bar());
    const QRectF knob = qrect(geometry.knob());
    painter.setPen(Qt::NoPen);
    if (active) {
        painter.setOpacity(Metrics::glowOpacity);
        drawCentred(painter, shine.bar, bar.center());
        painter.setOpacity(1);
    }
    painter.setBrush(beige);
    painter.drawRoundedRect(bar, Metrics::barCornerRadius, Metrics::barCornerRadius);
    painter.save();
    if (active) {
        // Moving the origin to the knob's centre and back makes it grow in place. With a scale of
        // 1.1 and a centre at x = 100, a point at 110 lands on 111 and the centre stays put.
        painter.translate(knob.center());
        painter.scale(Metrics::activeKnobScale, Metrics::activeKnobScale);
        painter.translate(-knob.center());
    }
    painter.setOpacity(Metrics::glowOpacity);
    drawCentred(painter, shine.knob, knob.center());
    painter.setOpacity(1);
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(std::lround(0.85 * 255))), 1));
    painter.setBrush(beige);
    painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

// Keeps one pair of blurred images, since blurring on every repaint of a drag would be costly.
// Their sizes are constants, so colour and pixel ratio are the whole key: a new theme or a screen
// of another density rebuilds them. The returned reference shows the new images after such a
// rebuild.
const ChargeLimitGaugeSlider::Glow& ChargeLimitGaugeSlider::glow(const QColor& color, qreal pixelRatio) {
    if (glow_.color != color.rgba() || glow_.pixelRatio != pixelRatio || glow_.bar.isNull()) {
        glow_.color = color.rgba();
        glow_.pixelRatio = pixelRatio;
        glow_.bar =
            blurredShape({Metrics::barWidth, Metrics::bodyHeight + 3}, Metrics::barCornerRadius, color, pixelRatio);
        glow_.knob =
            blurredShape({Metrics::knobDiameter, Metrics::knobDiameter}, Metrics::knobDiameter / 2, color, pixelRatio);
    }
    return glow_;
}

void ChargeLimitGaugeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !area().contains(event->position())) {
        // An ignored press goes on to the parent widget, so the overflow margin around the area
        // does not swallow clicks.
        event->ignore();
        return;
    }
    // Must be set before the call below, which returns early without a start. The press is then
    // handled as a move of zero distance.
    dragStartX_ = event->position().x();
    mouseMoveEvent(event);
}

void ChargeLimitGaugeSlider::mouseMoveEvent(QMouseEvent* event) {
    // Hover is followed during a drag as well. Qt keeps sending moves to the pressed widget, so
    // the pointer may leave the area while the drag goes on.
    setHovered(area().contains(event->position()));
    if (!dragStartX_) return;
    const bool wasActive = gauge_.isActive();
    if (gauge_.control_.dragMoved(*dragStartX_, event->position().x(), area().width())) {
        setFocus(Qt::MouseFocusReason);
    }
    // A changed limit already repaints through limitChanged; this covers a highlight that changes
    // while the limit does not.
    if (gauge_.isActive() != wasActive) update();
}

void ChargeLimitGaugeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it.
    if (!dragStartX_ || event->button() != Qt::LeftButton) return;
    // Cleared before the control ends the drag, so an owner's callback run from there finds no
    // drag pending in this widget.
    dragStartX_.reset();
    const bool wasActive = gauge_.isActive();
    gauge_.control_.dragEnded();
    if (gauge_.isActive() != wasActive) update();
}

void ChargeLimitGaugeSlider::leaveEvent(QEvent* event) {
    // No more moves arrive once the pointer is outside, so hover has to be ended here.
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ChargeLimitGaugeSlider::setHovered(bool hovered) {
    if (hovered == gauge_.control_.isHovered()) return;
    const bool wasActive = gauge_.isActive();
    gauge_.control_.setHovered(hovered);
    if (gauge_.isActive() != wasActive) update();
}

void ChargeLimitGaugeSlider::keyPressEvent(QKeyEvent* event) {
    int delta = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            delta = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            delta = +1;
            break;
        default:
            // The base class ignores keys it has no use for, which lets them travel on to the
            // parent.
            QWidget::keyPressEvent(event);
            return;
    }
    if (!gauge_.control_.handlesKey()) {
        // While the control does not take keys, the arrows stay available to a parent, such as a
        // scroll area.
        event->ignore();
        return;
    }
    // The step is made after the key has been handled, on the next turn of the event loop.
    QMetaObject::invokeMethod(
        &gauge_, [gauge = &gauge_, delta] { gauge->adjust(delta); }, Qt::QueuedConnection);
    // The queued call has the gauge as its context object, so Qt discards it if the gauge is
    // destroyed first. The key counts as handled already, though the limit has not moved yet.
    event->accept();
}

void ChargeLimitGaugeSlider::focusInEvent(QFocusEvent* event) {
    gauge_.control_.setFocused(true);
    update();
    QWidget::focusInEvent(event);
}

void ChargeLimitGaugeSlider::focusOutEvent(QFocusEvent* event) {
    gauge_.control_.setFocused(false);
    update();
    QWidget::focusOutEvent(event);
}

void ChargeLimitGaugeSlider::changeEvent(QEvent* event) {
    // No case for fonts is needed, as the slider draws no text.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

ChargeLimitGaugeReadout::ChargeLimitGaugeReadout(ChargeLimitGauge& gauge) : QWidget(&gauge), gauge_(gauge) {
    setObjectName(QStringLiteral("ChargeLimitGaugeReadout"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setScaledFont(*this, readoutFont);
}

// Measured with the widest limit and the hint of a ready gauge. minimumSizeHint allows width 0, so
// in a narrower slot paintEvent has to fit the hint into what is left.
QSize ChargeLimitGaugeReadout::sizeHint() const {
    const QFont hint = scaledFont(hintFont, *this);
    const int width = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Stop at 100%")) + 4 +
                      QFontMetrics(hint).horizontalAdvance(qtext(Text::hint(true)));
    return {width, lineHeight(font(), hint)};
}

void ChargeLimitGaugeReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance appearance = appearanceOf(*this);
    const bool ready = gauge_.isReady();
    const bool limitSet = gauge_.isLimitSet();
    const QFont hint = scaledFont(hintFont, *this);
    // Taken from the hint's full size, so a shrunken hint still stands on the readout's line.
    const double baseline = std::max(QFontMetricsF(font()).ascent(), QFontMetricsF(hint).ascent());
    const QString readout = qtext(Text::readout(gauge_.limit(), ready, limitSet));
    painter.setFont(font());
    // Beige is the colour of a held limit: without one the readout is plain.
    painter.setPen(ready && limitSet ? resolvedColor(ThemeColors::beige(), appearance)
                                     : resolvedColor(SystemColors::secondary(), appearance));
    painter.drawText(QPointF(0, baseline), readout);
    // The hint takes what the readout leaves, shrinking a little and then shortened.
    const double room = width() - QFontMetricsF(font()).horizontalAdvance(readout) - 4;
    // pixelSize() is -1 for a font whose size was set in points; the point size then stands in.
    const CanvasFont hintCanvasFont{static_cast<double>(hint.pixelSize() > 0 ? hint.pixelSize() : hint.pointSizeF())};
    // In a width of 240 with a readout of 110, the gap of 4 leaves the hint 126.
    const FittedText fitted =
        shrinkThenElide(Text::hint(ready, limitSet, gauge_.isLocked()), hintCanvasFont, room, QtTextMeasure(),
                        hintMinimumScale);
    QFont shown = hint;
    shown.setPixelSize(fontPixelSize(fitted.font.pixelSize));
    const QString text = qtext(fitted.text);
    painter.setFont(shown);
    painter.setPen(resolvedColor(SystemColors::secondary(), appearance));
    // The hint is measured again in its final font, so its right edge meets the widget's edge
    // after shrinking or shortening.
    painter.drawText(QPointF(width() - QFontMetricsF(shown).horizontalAdvance(text), baseline), text);
}

void ChargeLimitGaugeReadout::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
