/*
 * Draws plain label text in a colour token and, on a single line, shrinks or elides it to the
 * width it gets. The setters skip equal values and otherwise repaint; those that change how narrow
 * the label may become also tell the layout. Painting replaces QLabel's own, so colour, alignment
 * and wrapping are applied here by hand.
 */
#include "Views/Shared/TokenLabel.h"

#include <QPainter>

#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/WidgetFontMeasure.h"

namespace pelmox {

TokenLabel::TokenLabel(Color color, QWidget* parent) : QLabel(parent), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
}

void TokenLabel::setColor(Color color) {
    if (color == color_) return;
    color_ = std::move(color);
    update();
}

void TokenLabel::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void TokenLabel::setElided(bool elided, Qt::TextElideMode mode) {
    if (elided == elided_ && mode == elideMode_) return;
    elided_ = elided;
    elideMode_ = mode;
    updateGeometry();
    update();
}

void TokenLabel::setMinimumScaleFactor(double minimumScale) {
    if (minimumScale == minimumScale_) return;
    minimumScale_ = minimumScale;
    updateGeometry();
    update();
}

QSize TokenLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    // Lets a layout squeeze the line down to the width of one ellipsis; QLabel's own hint would
    // keep it as wide as its text.
    if ((elided_ || minimumScale_ < 1) && !wordWrap()) {
        size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")));
    }
    return size;
}

int TokenLabel::heightForWidth(int width) const {
    if (!wordWrap()) return QLabel::heightForWidth(width);
    // The key carries the text, font and margins themselves, so after a change the old entries
    // just stop matching and no setter has to clear them.
    const HeightKey key{width, text(), font(), contentsMargins(), frameWidth(), margin(), indent(), alignment()};
    for (const auto& known : knownHeights_) {
        if (known && known->key == key) return known->height;
    }
    const int height = QLabel::heightForWidth(width);
    // The two slots are overwritten in turn (0, 1, 0), so two alternating widths both stay known.
    knownHeights_[nextKnownHeight_] = KnownHeight{key, height};
    nextKnownHeight_ = (nextKnownHeight_ + 1) % knownHeights_.size();
    return height;
}

void TokenLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(resolvedColor(color_, appearanceOf(*this), opacity_));
    painter.setFont(font());
    const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect area = contentsRect();
    // Shrinking takes precedence over plain eliding when both are set, and elideMode_ plays no
    // part in it.
    if (minimumScale_ < 1 && !wordWrap()) {
        const WidgetFontMeasure measure(font());
        const auto fitted = shrinkThenElide(text().toStdString(), measure.requested(), area.width(),
                                            measure, minimumScale_);
        painter.setFont(measure.at(fitted.font));
        painter.drawText(area, flags, qtext(fitted.text));
        return;
    }
    const bool elide = elided_ && !wordWrap();
    painter.drawText(area, flags,
                     elide ? fontMetrics().elidedText(text(), elideMode_, area.width()) : text());
}

}  // namespace pelmox
