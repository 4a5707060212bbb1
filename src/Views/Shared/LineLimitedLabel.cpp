/*
 * Lays out, measures and paints a label with a bounded number of lines. The wrapping lives in
 * lines(): heightForWidth() counts its result and paintEvent() draws it, so at one width the
 * reserved height and the painted text agree. No layout is cached, so a setter only has to ask for
 * new geometry or a repaint.
 */
#include "Views/Shared/LineLimitedLabel.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

// A maximum below 1 becomes 1, because lines() tests for equality with it and would never reach
// the cut at 0.
LineLimitedLabel::LineLimitedLabel(Color color, int maximumLines, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), maximumLines_(std::max(1, maximumLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void LineLimitedLabel::setColor(Color color) {
    if (color == color_) return;
    color_ = std::move(color);
    update();
}

void LineLimitedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QStringList LineLimitedLabel::lines(int width) const {
    QStringList shown;
    if (text_.isEmpty() || width <= 0) return shown;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the line breaks, so it must be set before textLength() is read.
        line.setLineWidth(width);
        // With a maximum of 2, the first pass (0 + 1) stores a whole line and the second (1 + 1)
        // takes the rest.
        if (shown.size() + 1 == maximumLines_) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = text_.mid(line.textStart()).simplified();
            shown.push_back(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        shown.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return shown;
}

int LineLimitedLabel::heightForWidth(int width) const {
    // Empty text still reserves one line, so the label does not collapse.
    const auto count = std::max<qsizetype>(1, lines(width).size());
    return static_cast<int>(count) * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const {
    // The preferred width is that of the unwrapped text; a narrower label gets its height from
    // heightForWidth().
    const int width = fontMetrics().horizontalAdvance(text_);
    return {width, fontMetrics().lineSpacing()};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), fontMetrics().lineSpacing()};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(resolvedColor(color_, appearanceOf(*this)));
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : lines(width())) {
        // Only the horizontal part of the alignment counts, as each line is centred vertically in
        // its own strip.
        painter.drawText(QRect(0, y, width(), lineHeight), static_cast<int>(alignment_ & Qt::AlignHorizontal_Mask) |
                                                                 Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += lineHeight;
    }
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
