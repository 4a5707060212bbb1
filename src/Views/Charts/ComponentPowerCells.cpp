/*
 * Draws the cells of the component power strip and turns presses on them into callbacks. The
 * shared base class handles mouse, keyboard and font or palette changes; the two cell classes add
 * their content, size hints and painting. New data enters through setCell or setTotal, which skip
 * unchanged input, update tooltip and accessibility texts and schedule a repaint. Size hints,
 * painting and the tooltip's hit test each add up the same paddings and line heights, so a change
 * to the row layout has to be made in all of them.
 */
#include "Views/Charts/ComponentPowerCells.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/PointingHandCursor.h"

namespace pelmox {
namespace {

namespace Strip = ComponentPowerStrip;

constexpr FontSpec kCaptionFont{9, FontWeight::semibold, FontDesign::standard, false, 1.4};
constexpr FontSpec kNumberFont{16, FontWeight::semibold, FontDesign::rounded, true};
constexpr FontSpec kPlaceholderFont{16, FontWeight::semibold, FontDesign::rounded};
constexpr FontSpec kUnitFont{10, FontWeight::medium};
constexpr FontSpec kPercentFont{10, FontWeight::regular, FontDesign::monospaced};
constexpr double kCaptionShrink = 0.6;
constexpr double kNumberShrink = 0.5;
constexpr double kPercentShrink = 0.6;
constexpr double kUnitSpacing = 3;
constexpr double kPercentGap = 2;
constexpr double kBarHeight = 2;
constexpr double kRowSpacing = 2;

// `text` in `font`, shrunk and then elided to fit `width`.
struct Fitted {
    QString text;
    QFont font;
};

// Takes the starting size from the font's pixel size, which Qt reports as -1 for a font set in
// points, so `font` must be sized in pixels. A `minimumScale` of 1 leaves no room for shrinking,
// only for eliding.
Fitted fitted(const QString& text, const QFont& font, double width, double minimumScale) {
    const QtTextMeasure measure(font);
    const auto fit = shrinkThenElide(text.toStdString(), CanvasFont{static_cast<double>(font.pixelSize())},
                                     width, measure, minimumScale);
    return {qtext(fit.text), measure.qfont(fit.font)};
}

double advance(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// One row's height without the font's extra line spacing. Hints, painting and the tooltip's hit
// test share it, which keeps their rows at the same offsets.
double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// Draws `fit` with its left end at `x` on the baseline `baseline`.
void drawText(QPainter& painter, const Fitted& fit, double x, double baseline, const QColor& color) {
    painter.setFont(fit.font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), fit.text);
}

// A capsule of `rect`'s height, with round ends.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    if (rect.width() <= 0) return;
    // Capping by the width too keeps very short fills round: a fill 1 wide and 2 high gets a
    // radius of 0.5 instead of 1.
    const double radius = std::min(rect.height(), rect.width()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

// The value as given to assistive technology. It includes the percent whenever there is one, even
// where the cell is too narrow to draw it.
QString spokenValue(const Strip::Cell& cell) {
    if (!cell.value) return QStringLiteral("unavailable");
    const auto texts = Strip::valueTexts(*cell.value, cell.total);
    QString spoken = qtext(texts.number) + QStringLiteral(" W");
    if (texts.percent) spoken += QStringLiteral(", ") + qtext(*texts.percent);
    return spoken;
}

}  // namespace

void ComponentPowerPressable::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here too.
    if (takesClicks() && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Acts on release, and only inside the cell, so dragging off before letting go cancels the click.
// The base class is called after the callback, so the callback must not delete this cell directly.
void ComponentPowerPressable::mouseReleaseEvent(QMouseEvent* event) {
    if (takesClicks() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        clicked_) {
        clicked_();
    }
    QWidget::mouseReleaseEvent(event);
}

void ComponentPowerPressable::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Key_Enter is the keypad's key. Without a callback, or in a cell that takes no clicks, the
    // key goes on to QWidget, which by default leaves it to the parent.
    if (takesClicks() && clicked_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        clicked_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ComponentPowerPressable::changeEvent(QEvent* event) {
    // A new font changes the row heights and so the size hint, while a new palette only needs the
    // repaint below.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

ComponentPowerCellView::ComponentPowerCellView(QWidget* parent) : ComponentPowerPressable(parent) {
    setScaledFont(*this, kCaptionFont);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    transition_.setDuration(transitionMs);
    transition_.setEasingCurve(QEasingCurve::InOutQuad);
    // Opacity and tint travel as the x and y of one point, so a single animation moves both in
    // step. target() must fill them in the order paintEvent reads them.
    connect(&transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        drawn_ = value.toPointF();
        update();
    });
}

QPointF ComponentPowerCellView::target() const {
    return {cell_.dimmed ? Strip::dimmedOpacity : 1.0, cell_.focused ? Strip::focusFillOpacity : 0.0};
}

void ComponentPowerCellView::setCell(ComponentPowerStrip::Cell cell) {
    // An empty id means that no cell was set yet. Cells passed in therefore need a non-empty id;
    // otherwise each call would count as the first, skipping the comparison below and the easing.
    const bool firstCell = cell_.id.empty();
    // The strip hands every cell at each refresh; an unchanged one is neither laid out nor painted.
    if (!firstCell && cell == cell_) return;
    cell_ = std::move(cell);
    setObjectName(qtext("cell-" + cell_.id));
    setToolTip(plainToolTip(cell_.help));
    setAccessibleName(qtext(cell_.caption));
    setAccessibleDescription(spokenValue(cell_));
    if (cell_.isolates) {
        pointingHandCursor(*this);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        // A widget may be handed a different cell later, so the cursor and focus policy of a
        // clickable one have to be undone here.
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
    }
    const QPointF goal = target();
    // Compares with where the cell is heading, not with what is drawn at this moment. A new
    // reading that arrives halfway through a fade has the same goal, so the fade runs on instead
    // of starting over.
    if (goal != (transition_.state() == QAbstractAnimation::Running ? transition_.endValue().toPointF() : drawn_)) {
        transition_.stop();
        // The first cell and hidden cells jump straight to their goal, so nothing fades in from
        // the default state or eases unseen.
        if (firstCell || !isVisible()) {
            drawn_ = goal;
        } else {
            // Starting from the values drawn now lets a fade that is reversed midway turn round
            // without a jump.
            transition_.setStartValue(drawn_);
            transition_.setEndValue(goal);
            transition_.start();
        }
    }
    updateGeometry();
    update();
}

// Measures the whole value row at full, unshrunk size against the width less 6 of padding on
// either side. With a number 30 wide, a unit of 9 and a percent of 20, the row needs 30 + 3 + 9 +
// 3 + 2 + 20 = 67, so the percent appears from a cell width of 79.
bool ComponentPowerCellView::showsPercent() const {
    if (!cell_.value) return false;
    const auto texts = Strip::valueTexts(*cell_.value, cell_.total);
    if (!texts.percent) return false;
    const QFont number = scaledFont(kNumberFont, *this);
    const QFont unit = scaledFont(kUnitFont, *this);
    const QFont percent = scaledFont(kPercentFont, *this);
    const double needed = advance(number, qtext(texts.number)) + kUnitSpacing + advance(unit, "W") +
                          kUnitSpacing + kPercentGap + advance(percent, qtext(*texts.percent));
    return needed <= width() - 12;
}

QSize ComponentPowerCellView::sizeHint() const {
    const QFont caption = scaledFont(kCaptionFont, *this);
    const QFont number = scaledFont(kNumberFont, *this);
    // paintEvent walks down the same sum. With a caption line of 11 and a number line of 19 it is
    // 4 + 11 + 2 + 19 + 2 + 2 + 4 = 44.
    const double height = 4 + lineHeight(caption) + kRowSpacing + lineHeight(number) + kRowSpacing + kBarHeight + 4;
    // The value is measured with a fixed sample text, so the hint doesn't change with each
    // reading, only with the caption or the fonts.
    const double width = 12 + std::max(advance(caption, qtext(cell_.caption)),
                                        advance(number, "00.0") + kUnitSpacing + advance(scaledFont(kUnitFont, *this), "W"));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// The width may fall well below the hint, since the texts shrink and elide; the height may not,
// because the rows have fixed offsets.
QSize ComponentPowerCellView::minimumSizeHint() const { return {24, sizeHint().height()}; }

void ComponentPowerCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to all drawing up to the reset before the focus ring, and multiplies with the
    // opacities of the colours.
    painter.setOpacity(drawn_.x());
    const Appearance appearance = appearanceOf(*this);
    const QRectF bounds = rect();
    if (drawn_.y() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedColor(cell_.color, appearance, drawn_.y()));
        painter.drawRoundedRect(bounds, 6, 6);
    }
    const double left = 6;
    const double room = std::max(0.0, bounds.width() - 12);
    const QFont captionFont = scaledFont(kCaptionFont, *this);
    double y = 4;
    const auto caption = fitted(qtext(cell_.caption), captionFont, room, kCaptionShrink);
    drawText(painter, caption, left, y + QFontMetricsF(captionFont).ascent(),
             resolvedColor(SystemColors::primary(), appearance, 0.42));
    y += lineHeight(captionFont) + kRowSpacing;

    const QFont numberFont = scaledFont(kNumberFont, *this);
    const double baseline = y + QFontMetricsF(numberFont).ascent();
    if (!cell_.value) {
        const auto dash = fitted(qtext(Strip::dash), scaledFont(kPlaceholderFont, *this), room, 1);
        drawText(painter, dash, left, baseline, resolvedColor(SystemColors::secondary(), appearance));
    } else {
        const auto texts = Strip::valueTexts(*cell_.value, cell_.total);
        const QFont unitFont = scaledFont(kUnitFont, *this);
        const double unitWidth = advance(unitFont, "W");
        // The unit and its gap are set aside first, so the number is what gives way in a narrow
        // cell: with a room of 60 and a unit of 9, it gets 48.
        const auto number = fitted(qtext(texts.number), numberFont, std::max(0.0, room - kUnitSpacing - unitWidth),
                                   kNumberShrink);
        drawText(painter, number, left, baseline, resolvedColor(cell_.color, appearance));
        // Measured with the fitted font and text, so the unit sits right behind a number that was
        // shrunk or elided.
        const double unitX = left + advance(number.font, number.text) + kUnitSpacing;
        drawText(painter, {"W", unitFont}, unitX, baseline, resolvedColor(SystemColors::primary(), appearance, 0.4));
        if (showsPercent()) {
            const QFont percentFont = scaledFont(kPercentFont, *this);
            // Dereferencing is valid here because showsPercent returns false when there is no
            // percent text.
            const QString percent = qtext(*texts.percent);
            drawText(painter, {percent, percentFont}, left + room - advance(percentFont, percent), baseline,
                     resolvedColor(SystemColors::primary(), appearance, 0.35));
        }
    }
    y += lineHeight(numberFont) + kRowSpacing;

    const QRectF bar(left, y, room, kBarHeight);
    fillCapsule(painter, bar, resolvedColor(cell_.color, appearance, 0.15));
    const double fraction = Strip::shareFraction(cell_.value, cell_.total);
    // The share is laid over the faint full-width track: in a room of 60, a fraction of 0.25 fills
    // 15. A fraction of 0 draws nothing.
    fillCapsule(painter, QRectF(bar.topLeft(), QSizeF(bar.width() * fraction, kBarHeight)),
                resolvedColor(cell_.color, appearance));
    // Back to full opacity, so that a faded cell still shows its focus ring at full strength.
    painter.setOpacity(1);
    paintFocusRingIfFocused(painter, *this, 6);
}

bool ComponentPowerCellView::event(QEvent* event) {
    // The dash of an unknown value explains itself.
    if (event->type() == QEvent::ToolTip && !cell_.value) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QFont caption = scaledFont(kCaptionFont, *this);
        const double top = 4 + lineHeight(caption) + kRowSpacing;
        const double bottom = top + lineHeight(scaledFont(kNumberFont, *this));
        // Only the value row gives this answer; elsewhere the event falls through to QWidget,
        // which shows the cell's own help. With a caption line of 11 and a number line of 19, the
        // row spans 17 up to but not including 36.
        if (help->pos().y() >= top && help->pos().y() < bottom) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Component measurement unavailable"), this);
            return true;
        }
    }
    return QWidget::event(event);
}

ComponentPowerTotalCell::ComponentPowerTotalCell(QWidget* parent) : ComponentPowerPressable(parent) {
    setObjectName("totalCell");
    setScaledFont(*this, kCaptionFont);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("TOTAL"));
    // Set once, unlike in setCell, because this cell keeps the base class's takesClicks and so
    // takes clicks at all times.
    setFocusPolicy(Qt::StrongFocus);
    pointingHandCursor(*this);
}

void ComponentPowerTotalCell::setTotal(double watts, const std::string& help) {
    const QString text = qtext(ComponentPowerStrip::totalText(watts));
    const QString tip = plainToolTip(help);
    // Compares the formatted text, not the watts, so totals that read the same cause neither a new
    // layout nor a repaint.
    if (text == text_ && tip == toolTip()) return;
    text_ = text;
    setToolTip(tip);
    setAccessibleDescription(text_);
    updateGeometry();
    update();
}

QSize ComponentPowerTotalCell::sizeHint() const {
    const QFont caption = scaledFont(kCaptionFont, *this);
    const QFont number = scaledFont(kNumberFont, *this);
    const double height = 5 + lineHeight(caption) + kRowSpacing + lineHeight(number) + 5;
    // 2 for the accent bar and 12 for the padding. The number is measured as it stands, so the
    // hint follows the total, which is why setTotal calls updateGeometry.
    const double width = 2 + 12 + std::max(advance(caption, "TOTAL"), advance(number, text_));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize ComponentPowerTotalCell::minimumSizeHint() const { return {24, sizeHint().height()}; }

void ComponentPowerTotalCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = appearanceOf(*this);
    const Color& accent = ThemeColors::blue();
    painter.fillRect(QRectF(0, 0, 2, height()), resolvedColor(accent, appearance));
    painter.fillRect(QRectF(2, 0, width() - 2, height()), resolvedColor(accent, appearance, 0.07));
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = 2 + 6;
    // Leaves 6 free on the right as well: a cell 80 wide starts its text at 8 and has 66 for it.
    const double room = std::max(0.0, width() - left - 6);
    const QFont captionFont = scaledFont(kCaptionFont, *this);
    double y = 5;
    drawText(painter, fitted("TOTAL", captionFont, room, kCaptionShrink), left,
             y + QFontMetricsF(captionFont).ascent(), resolvedColor(SystemColors::primary(), appearance, 0.42));
    y += lineHeight(captionFont) + kRowSpacing;
    const QFont numberFont = scaledFont(kNumberFont, *this);
    drawText(painter, fitted(text_, numberFont, room, kNumberShrink), left, y + QFontMetricsF(numberFont).ascent(),
             resolvedColor(SystemColors::primary(), appearance, 0.92));
    paintFocusRingIfFocused(painter, *this, 0);
}

}  // namespace pelmox
