/*
 * Builds one line per forecast row: a fixed-width label, a headline that adapts to the room it
 * gets and, where the row has one, a badge. The headline and badge widgets take their text at
 * construction and cannot change it, so setRows() replaces all the lines when the rows differ.
 * Both resolve their colour at each paint and report a new size when their font changes.
 */
#include "Views/Charts/ComponentPowerForecastStrip.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ViewModels/Drawing/TextFitting.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr FontSpec kLabelFont{9, FontWeight::semibold, FontDesign::standard, false, 1.2};
constexpr FontSpec kHeadlineFont{10, FontWeight::medium, FontDesign::standard, true};
constexpr FontSpec kBadgeFont{9, FontWeight::semibold, FontDesign::rounded, true};
// The smallest scale for the headline: at 10 points it shrinks to 7 at most before it is elided.
constexpr double kHeadlineShrink = 0.7;

// One line of text in a token colour, shrunk down to `minimumScale` and then elided to fit.
class FittedLine final : public QWidget {
  public:
    FittedLine(QString text, Color color, double opacity, const FontSpec& font, double minimumScale,
               QWidget* parent)
        : QWidget(parent), text_(std::move(text)), color_(std::move(color)), opacity_(opacity),
          minimumScale_(minimumScale) {
        setScaledFont(*this, font);
        // The width may give way to the layout, the height may not.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The natural size, rounded up so that a fraction of a pixel does not make the text shrink: an
    // advance of 120.3 asks for 121.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                static_cast<int>(std::ceil(metrics.height()))};
    }
    // A minimum width of 0 lets the layout squeeze the headline instead of forcing the chart
    // wider; paintEvent() then fits the text.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

  protected:
    // Fits the text to the present width at every paint, so a resize needs no stored state. The
    // size is read with pixelSize(), which is -1 for a font set in points, so the widget's font
    // must be set in pixels.
    void paintEvent(QPaintEvent*) override {
        const QtTextMeasure measure(font());
        const auto fit = shrinkThenElide(text_.toStdString(), CanvasFont{static_cast<double>(font().pixelSize())},
                                         width(), measure, minimumScale_);
        QPainter painter(this);
        painter.setFont(measure.qfont(fit.font));
        painter.setPen(resolvedColor(color_, appearanceOf(*this), opacity_));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, qtext(fit.text));
    }
    void changeEvent(QEvent* event) override {
        // The size hint depends on the font, so the layout has to ask for it again.
        if (event->type() == QEvent::FontChange) updateGeometry();
        QWidget::changeEvent(event);
    }

  private:
    QString text_;
    Color color_;
    double opacity_;
    double minimumScale_;
};

// The change in percent on a capsule of its colour at 0.15.
class DeltaBadge final : public QWidget {
  public:
    DeltaBadge(const ComponentPowerForecast::Badge& badge, QWidget* parent)
        : QWidget(parent), text_(qtext(badge.text)), color_(badge.color) {
        setObjectName("deltaBadge");
        setScaledFont(*this, kBadgeFont);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text_);
    }
    const QString& text() const { return text_; }

    // Adds 10 to the width and 2 to the height; the text is centred, so that is 5 at each side and
    // 1 above and below. An advance of 22.4 gives a width of 33.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 10)),
                static_cast<int>(std::ceil(metrics.height() + 2))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        // Half the height as the radius turns the ends into semicircles: 7 for a badge 14 high.
        const double radius = height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedColor(color_, appearance, 0.15));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // The pen was off for the capsule, which has no outline, and has to be set again for the
        // text drawn over it.
        painter.setPen(resolvedColor(color_, appearance));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) updateGeometry();
        QWidget::changeEvent(event);
    }

  private:
    QString text_;
    Color color_;
};

// Makes the widget for one row, owned by `parent`. The accessible name of the line joins its
// parts, so label "A", headline "b" and badge "+5%" read as "A: b, +5%".
QWidget* forecastRow(const ComponentPowerForecast::Row& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName("forecastRow");
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new TokenLabel(row.color, line);
    setScaledFont(*label, kLabelFont);
    label->setText(qtext(row.label));
    // The same width in every line makes the headlines start at the same place, 44 plus the
    // spacing of 6 from the left.
    label->setFixedWidth(44);
    layout->addWidget(label);
    layout->addWidget(new FittedLine(qtext(row.headline), SystemColors::primary(), 0.7, kHeadlineFont,
                                     kHeadlineShrink, line), 1);
    QString spoken = qtext(row.label) + QStringLiteral(": ") + qtext(row.headline);
    if (row.badge) {
        // Comes on top of the layout's own spacing, to set the badge further off from the
        // headline.
        layout->addSpacing(4);
        layout->addWidget(new DeltaBadge(*row.badge, line));
        spoken += QStringLiteral(", ") + qtext(row.badge->text);
    }
    line->setAccessibleName(spoken);
    return line;
}

}  // namespace

ComponentPowerForecastStrip::ComponentPowerForecastStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("forecastStrip");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(4, 0, 4, 0);
    column_->setSpacing(2);
}

void ComponentPowerForecastStrip::setRows(std::vector<ComponentPowerForecast::Row> rows) {
    // Two empty lists are equal too, but the column is then empty and the call runs on; the loops
    // below find nothing to do.
    if (rows == rows_ && column_->count() > 0) return;
    rows_ = std::move(rows);
    // takeAt() hands over the layout item, so the item and its widget are both deleted here, the
    // widget first because it is reached through the item. It returns null once the column is
    // empty, which ends the loop.
    while (auto* entry = column_->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
    for (const auto& row : rows_) column_->addWidget(forecastRow(row, this));
}

}  // namespace pelmox
