/*
 * Shows the current mode as a tinted plate with a glowing dot, a symbol or spinner, a label and an
 * optional detail that may wrap. One function, geometryFor, works out where everything goes for a
 * given width. Painting, the size hints, the height for a width and the spinner's position all use
 * it, so they agree with each other. A change of mode or font therefore has to renew both the
 * layout's hints and the spinner's place.
 */
#include "Views/Shared/BatteryControl/BatteryControlModeBanner.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/ProgressSpinner.h"

namespace pelmox {
namespace {

constexpr double bannerHorizontalPadding = 10;
constexpr double bannerVerticalPadding = 6;
constexpr double bannerSpacing = 8;
constexpr double bannerDotSide = 7;
constexpr double bannerGlyphSide = 11;
constexpr double bannerCornerRadius = 7;
// Used both to measure the detail and to draw it, so that the lines wrap at the same places.
constexpr int bannerDetailFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

const FontSpec bannerLabelSpec{10, FontWeight::semibold, FontDesign::monospaced, false, 1.4};
const FontSpec bannerDetailSpec{11};
const FontSpec bannerSymbolSpec{11, FontWeight::semibold};

}  // namespace

BatteryControlModeBanner::BatteryControlModeBanner(QWidget* parent) : QWidget(parent) {
    setScaledFont(*this, bannerDetailSpec);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and a wrapped detail would not get
    // its extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    spinner_ = new ProgressSpinner(BatteryControlMode{BatteryControlMode::Kind::starting, {}}.tint(), 9, 11, this);
    spinner_->hide();
    // Passes the banner its own mode, so nothing counts as changed and only the accessible texts
    // and the spinner's visibility are set. The spinner gets its place with a later resize.
    setMode(mode_);
}

QString BatteryControlModeBanner::labelText() const { return qtext(mode_.label()).toUpper(); }

void BatteryControlModeBanner::setMode(const BatteryControlMode& mode) {
    // Compared before mode_ is overwritten. Only the kind and the detail are taken to affect the
    // layout; anything else just needs the repaint below.
    const bool relayout = mode.detail != mode_.detail || mode.kind != mode_.kind;
    mode_ = mode;
    setAccessibleName(qtext(mode_.label()));
    setAccessibleDescription(qtext(mode_.detail));
    spinner_->setVisible(mode_.kind == BatteryControlMode::Kind::starting);
    if (relayout) {
        updateGeometry();
        // A new label or detail need not change the widget's size, so the spinner is placed by a
        // direct call. The null event tells resizeEvent to skip the base class.
        resizeEvent(nullptr);
    }
    update();
}

// Lays the parts out from left to right, with x moving on by each part's width plus the spacing.
// With a symbol size of 11 the dot starts at 10, the glyph at 10 + 7 + 8 = 25 and the label at 25
// + 11 + 8 = 44. Separator and detail stay empty rectangles when there is no detail.
BatteryControlModeBanner::Geometry BatteryControlModeBanner::geometryFor(double width) const {
    const QFontMetricsF label(scaledFont(bannerLabelSpec, *this));
    const QFontMetricsF detail(font());
    const double symbol = scaledFont(bannerSymbolSpec, *this).pixelSize();
    Geometry geometry;
    double x = bannerHorizontalPadding;
    const double firstLine = std::max({label.height(), detail.height(), symbol});
    const auto slot = [&](double slotWidth, double slotHeight) {
        const QRectF rect(x, bannerVerticalPadding + (firstLine - slotHeight) / 2, slotWidth, slotHeight);
        x += slotWidth + bannerSpacing;
        return rect;
    };
    geometry.dot = slot(bannerDotSide, bannerDotSide);
    geometry.glyph = slot(std::max(bannerGlyphSide, symbol), std::max(bannerGlyphSide, symbol));
    geometry.label = slot(label.horizontalAdvance(labelText()), label.height());
    double textHeight = firstLine;
    if (!mode_.detail.empty()) {
        geometry.separator = slot(detail.horizontalAdvance(QStringLiteral("·")), detail.height());
        // Takes what is left of the width, but at least four average characters, so a very narrow
        // banner still gets a positive width to wrap in.
        const double room = std::max(detail.averageCharWidth() * 4, width - bannerHorizontalPadding - x);
        // The huge height leaves the width as the only limit, so the result is the full height of
        // the wrapped text.
        const QRectF wrapped = detail.boundingRect(QRectF(0, 0, room, 1e6), bannerDetailFlags, qtext(mode_.detail));
        geometry.detail = QRectF(x, bannerVerticalPadding + (firstLine - detail.height()) / 2, room, wrapped.height());
        textHeight = std::max(textHeight, geometry.detail.bottom() - bannerVerticalPadding);
    }
    geometry.height = std::ceil(textHeight + 2 * bannerVerticalPadding);
    return geometry;
}

int BatteryControlModeBanner::heightForWidth(int width) const {
    return static_cast<int>(geometryFor(width).height);
}

QSize BatteryControlModeBanner::sizeHint() const {
    // A width this large keeps the detail from wrapping. Its rectangle then spans nearly all of
    // that width, so the hint measures the text itself instead of using the rectangle's right
    // edge.
    const Geometry single = geometryFor(1e6);
    const double width = mode_.detail.empty()
                             ? single.label.right() + bannerHorizontalPadding
                             : single.detail.left() + QFontMetricsF(font()).horizontalAdvance(qtext(mode_.detail)) +
                                   bannerHorizontalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(single.height)};
}

QSize BatteryControlModeBanner::minimumSizeHint() const {
    const Geometry single = geometryFor(0);
    // The minimum width ends after the label, as the detail can wrap.
    return {static_cast<int>(std::ceil(single.label.right() + bannerHorizontalPadding)), static_cast<int>(single.height)};
}

void BatteryControlModeBanner::resizeEvent(QResizeEvent* event) {
    if (!spinner_) return;  // a font set while it is being built
    const QRectF glyph = geometryFor(width()).glyph;
    // Centres the spinner on the glyph's slot, rounded to whole pixels because widgets sit on
    // them: a centre at 30.5 and a width of 11 give 25.
    spinner_->move(static_cast<int>(std::lround(glyph.center().x() - spinner_->width() / 2.0)),
                   static_cast<int>(std::lround(glyph.center().y() - spinner_->height() / 2.0)));
    if (event) QWidget::resizeEvent(event);
}

void BatteryControlModeBanner::changeEvent(QEvent* event) {
    // All measurements come from the font, so both the hints and the spinner's place are out of
    // date after a change. A palette change affects only colours, and a repaint is enough.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

void BatteryControlModeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const auto tint = [&](double opacity) { return resolvedColor(mode_.tint(), appearance, opacity); };
    const auto primary = [&](double opacity) { return resolvedColor(SystemColors::primary(), appearance, opacity); };
    const Geometry geometry = geometryFor(width());

    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bannerCornerRadius, bannerCornerRadius);
    painter.fillPath(plate, tint(0.1));
    painter.setPen(QPen(tint(0.32), 1));
    painter.drawPath(plate);

    // The glow is painted before the sharp dot, so it shows only around it. The area is 6 larger
    // on each side, 19 by 19 for a dot of 7, to give the blur room to fade out.
    paintBlurredLayer(painter, geometry.dot.adjusted(-6, -6, 6, 6), 1.5, [&](QPainter& layer) {
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(tint(0.6));
        layer.drawEllipse(geometry.dot);
    });
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint(1));
    painter.drawEllipse(geometry.dot);

    // In the starting mode the spinner, a child widget, occupies this slot, so no symbol is drawn
    // under it.
    if (mode_.kind != BatteryControlMode::Kind::starting) {
        const double side = scaledFont(bannerSymbolSpec, *this).pixelSize();
        drawSymbol(painter, mode_.icon(), QRectF(geometry.glyph.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                   tint(1));
    }
    painter.setFont(scaledFont(bannerLabelSpec, *this));
    painter.setPen(tint(1));
    painter.drawText(geometry.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, labelText());
    if (mode_.detail.empty()) return;
    painter.setFont(font());
    painter.setPen(primary(0.4));
    painter.drawText(geometry.separator, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("·"));
    painter.setPen(primary(0.78));
    painter.drawText(geometry.detail, bannerDetailFlags, qtext(mode_.detail));
}

}  // namespace pelmox
