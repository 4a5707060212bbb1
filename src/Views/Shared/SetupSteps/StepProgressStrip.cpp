/*
 * Shows progress through the steps as a painted row of dots over a centred text caption.
 * setProgress is the one way in: it stores the numbers, passes them to the dots, which repaint,
 * and then rewrites the caption labels. The accessible name is taken from those labels, so it has
 * to be set last.
 */
#include "Views/Shared/SetupSteps/StepProgressStrip.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SetupSteps/StepColors.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

// The row of dots and connectors, drawn in one piece.
class StepProgressStrip::Dots final : public QWidget {
  public:
    // Only the height is fixed; the width comes from the layout, and paintEvent fits the
    // connectors to it.
    explicit Dots(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(dotFrame);
    }

    // The values are not range-checked: a `current` of `count` or more draws every dot as passed,
    // a negative one draws them all as upcoming.
    void set(int count, int current) {
        count_ = count;
        current_ = current;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (count_ <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are resolved on each paint, so a repaint is enough to follow a change of
        // appearance.
        const Appearance appearance = appearanceOf(*this);
        const QColor accent = resolvedColor(SystemColors::accent(), appearance);
        const QColor separator = resolvedColor(StepColors::separator(), appearance);
        // Dots of 14 pt, 10 pt gaps on both sides of each connector, connectors share the rest.
        const double connectors = std::max(0, count_ - 1);
        // For 3 dots in a width of 300: 300 - 3 * 14 - 2 * 2 * 10 = 218, so each of the 2
        // connectors is 109 long and the dots start at 0, 143 and 286, the last ending at 300.
        // When the width is too small the length stops at 0 and the row runs past the right edge.
        const double connector =
            connectors > 0 ? std::max(0.0, (width() - count_ * dotFrame - connectors * 2 * spacing) / connectors) : 0;
        // A single dot has no connectors to fill the width, so it is centred.
        double x = connectors > 0 ? 0 : (width() - dotFrame) / 2.0;
        const double cy = dotFrame / 2.0;
        for (int i = 0; i < count_; ++i) {
            const QPointF centre(x + dotFrame / 2.0, cy);
            painter.setPen(Qt::NoPen);
            if (i == current_) {
                painter.setPen(QPen(accent, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(centre, 5, 5);  // 12 pt across its stroke's middle
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
                painter.drawEllipse(centre, 3, 3);
            } else {
                QColor fill = i < current_ ? accent : separator;
                // Multiplying the alpha keeps any transparency the accent colour already has.
                if (i < current_) fill.setAlphaF(fill.alphaF() * 0.85);
                painter.setBrush(fill);
                painter.drawEllipse(centre, 5, 5);
            }
            x += dotFrame;
            if (i + 1 < count_) {
                // A connector takes its colour from the dot on its left: with `current` 1, the
                // line from dot 0 to dot 1 is accented and the line from dot 1 to dot 2 is faint.
                QColor line = i < current_ ? accent : separator;
                if (i < current_) line.setAlphaF(line.alphaF() * 0.6);
                painter.fillRect(QRectF(x + spacing, cy - 0.5, connector, 1), line);
                // Steps over the connector and the gap on either side of it, to the left edge of
                // the next dot.
                x += connector + 2 * spacing;
            }
        }
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

  private:
    static constexpr int dotFrame = 14;
    static constexpr int spacing = 10;
    int count_ = 0;
    int current_ = 0;
};

StepProgressStrip::StepProgressStrip(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    dots_ = new Dots(this);
    column->addWidget(dots_);

    auto* caption = new QHBoxLayout;
    caption->setSpacing(6);
    // Equal stretches before and after the three labels keep the caption centred under the dots.
    caption->addStretch(1);
    stepOf_ = new TokenLabel(SystemColors::secondaryLabel(), this);
    setScaledFont(*stepOf_, {10});
    auto* dot = new TokenLabel(StepColors::tertiary(), this);
    dot->setText(QStringLiteral("\u00B7"));
    setScaledFont(*dot, {10});
    title_ = new TokenLabel(SystemColors::label(), this);
    setScaledFont(*title_, {10, FontWeight::medium});
    caption->addWidget(stepOf_);
    caption->addWidget(dot);
    caption->addWidget(title_);
    caption->addStretch(1);
    column->addLayout(caption);
}

void StepProgressStrip::setProgress(int count, int current, const QString& shortTitle) {
    count_ = count;
    current_ = current;
    dots_->set(count, current);
    // `current` is 0-based, so 0 of 4 reads "Step 1 of 4". The minimum covers a finished flow: 4
    // of 4 reads "Step 4 of 4", not 5.
    stepOf_->setText(QStringLiteral("Step %1 of %2").arg(std::min(current + 1, count)).arg(count));
    title_->setText(shortTitle);
    setAccessibleName(captionText());
}

// Reads the labels' present texts, so the result is that of the last setProgress call.
QString StepProgressStrip::captionText() const {
    return stepOf_->text() + QStringLiteral(" \u00B7 ") + title_->text();
}

}  // namespace pelmox
