/*
 * Draws rows of dot, name, bar and energy figure from a model that is made anew for each set of
 * inputs. A rebuild turns the model's rows into plain contents and compares them with those last
 * shown, which leads to one of three ways: nothing to do, new figures in the existing widgets, or
 * all rows made again. The kept contents, the kept row pointers and the layout have to describe
 * the same rows. The bar and the pill paint themselves and ask for a repaint only when a value
 * differs.
 */
#include "Views/Charts/ProcessEnergyBarChartView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Shared/ColorDot.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int barHeight = 14;
constexpr int barMinimumWidth = 60;
constexpr int nameColumnWidth = 140;
constexpr int energyColumnWidth = 96;
// Keeps a sliver of colour in the bar of a consumer whose share is close to nothing.
constexpr double minimumFillWidth = 2;

TokenLabel* barChartText(QWidget* parent, const std::string& text, const FontSpec& font,
                         double opacity, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    label->setText(qtext(text));
    label->setOpacity(opacity);
    label->setAlignment(alignment);
    setScaledFont(*label, font);
    return label;
}

// The track and the fill of one row's bar.
class EnergyBar final : public QWidget {
  public:
    EnergyBar(Color color, double opacity, double fraction, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), opacity_(opacity), fraction_(fraction) {
        setObjectName(QStringLiteral("energyBar"));
        setMinimumWidth(barMinimumWidth);
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setFill(Color color, double opacity, double fraction) {
        if (color == color_ && opacity == opacity_ && fraction == fraction_) return;
        color_ = std::move(color);
        opacity_ = opacity;
        fraction_ = fraction;
        update();
    }

    // The fraction of the current width, held between 2 points and the full width. In a bar 200
    // wide, 0.25 gives 50, 0.004 gives 0.8 and so 2, and 1.5 gives 200. A result that is not
    // finite falls back to 2. The std::max keeps the upper bound from falling below the lower one
    // in a bar narrower than 2, which std::clamp does not allow.
    double fillWidth() const {
        const double fill = width() * fraction_;
        return std::isfinite(fill) ? std::clamp(fill, minimumFillWidth, std::max<double>(width(), minimumFillWidth))
                                   : minimumFillWidth;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        const bool dark = isDark(appearance);
        const QColor track = dark ? QColor::fromRgbF(1, 1, 1, 0.06) : QColor::fromRgbF(0, 0, 0, 0.05);
        QPainterPath trackPath;
        trackPath.addRoundedRect(QRectF(0, 0, width(), barHeight), 3, 3);
        painter.fillPath(trackPath, track);
        QPainterPath fillPath;
        fillPath.addRoundedRect(QRectF(0, 0, fillWidth(), barHeight), 3, 3);
        painter.fillPath(fillPath, resolvedColor(color_, appearance, opacity_ * 0.85));
    }

  private:
    Color color_;
    double opacity_;
    double fraction_;
};

// The forecast change in a capsule of its own tone.
class DeltaPillView final : public QWidget {
  public:
    DeltaPillView(ProcessEnergyBarChartModel::DeltaPill pill, QWidget* parent)
        : QWidget(parent), pill_(std::move(pill)) {
        setObjectName(QStringLiteral("deltaPill"));
        // The text is painted, not held by a label, so assistive technologies get it from the
        // accessible name. setPill() has to keep the two in step.
        setAccessibleName(qtext(pill_.text));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setScaledFont(*this, FontSpec{10, FontWeight::semibold, FontDesign::standard, true});
    }

    QString text() const { return qtext(pill_.text); }

    void setPill(ProcessEnergyBarChartModel::DeltaPill pill) {
        if (pill == pill_) return;
        pill_ = std::move(pill);
        setAccessibleName(qtext(pill_.text));
        // Another text may need another width; the size policy is fixed, so the pill changes size
        // only when the layout asks for the hint again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Leaves 5 points on each side of the text and 1 above and below, rounded up so the text
        // is not clipped: an advance of 31.4 gives 41.4 and so 42.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 10)),
                static_cast<int>(std::ceil(metrics.height() + 2))};
    }

  protected:
    void changeEvent(QEvent* event) override {
        // The size hint is measured with the widget's font, so a change of the text scale makes
        // the old size wrong.
        if (event->type() == QEvent::FontChange) updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        // Half the height as the radius turns both ends into half circles.
        const double radius = height() / 2.0;
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, resolvedColor(pill_.tone, appearance, isDark(appearance) ? 0.18 : 0.14));
        painter.setPen(resolvedColor(pill_.tone, appearance));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    ProcessEnergyBarChartModel::DeltaPill pill_;
};

// The label column: 140 points wide while the row has room, narrower (down to half) before
// the bar goes below its minimum.
class NameColumn final : public QWidget {
  public:
    explicit NameColumn(QWidget* parent) : QWidget(parent) {
        // An explicit minimum takes the place of the one the inner layout would ask for, so a long
        // name with a pill cannot hold the column wider than 70.
        setMinimumWidth(nameColumnWidth / 2);
        setMaximumWidth(nameColumnWidth);
    }
    // The width asked for does not depend on the name, so in rows of equal width the bars start at
    // the same place.
    QSize sizeHint() const override { return {nameColumnWidth, QWidget::sizeHint().height()}; }
};

}  // namespace

ProcessEnergyBarChartView::ProcessEnergyBarChartView(AppInfoTipTrigger::Describe describe,
                                                     QWidget* parent)
    : QWidget(parent), describe_(std::move(describe)) {
    setObjectName(QStringLiteral("energyBars"));
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(10);
    rebuild();
}

void ProcessEnergyBarChartView::setInputs(
    EnergySeries data, EnergySummaries summaries,
    std::optional<std::map<std::string, ForecastReadout>> forecast) {
    model_ = ProcessEnergyBarChartModel(std::move(data), std::move(summaries), std::move(forecast));
    rebuild();
}

// Brings the widgets in line with the model, with as little change as the new contents allow.
void ProcessEnergyBarChartView::rebuild() {
    std::vector<ProcessEnergyBarChartModel::RowContent> contents;
    for (const auto& row : model_.layout().rows) contents.push_back(model_.rowContent(row));
    // Set before the early return, because the spoken texts come from the model as a whole and not
    // from the row contents compared below.
    setAccessibleName(qtext(ProcessEnergyBarChartModel::accessibilityLabel));
    setAccessibleDescription(qtext(model_.accessibilityValue()));
    // `shown_` is empty before the first call and an empty optional differs even from an empty
    // list. The first call therefore gets past this line without any rows, and the placeholder can
    // be made.
    if (shown_ == contents) return;
    // Compared while `shown_` still holds the old contents. The placeholder has no entries in
    // `rows_` to update, so it always takes the long way.
    const bool sameRows = !model_.showsPlaceholder() && shown_ && sameLines(*shown_, contents);
    shown_ = contents;
    if (sameRows) {
        const auto& rows = model_.layout().rows;
        for (std::size_t i = 0; i < contents.size(); ++i) showFigures(rows_[i], rows[i], contents[i]);
        return;
    }
    // Each row's dot, labels and bar are children of its line widget and go with it, which is why
    // `rows_` is emptied right after.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    if (model_.showsPlaceholder()) {
        layout_->setContentsMargins(0, 0, 0, 0);
        auto* placeholder = barChartText(this, std::string(ProcessEnergyBarChartModel::placeholderText),
                                         FontSpec{12}, 0.6, Qt::AlignCenter);
        placeholder->setObjectName(QStringLiteral("barsPlaceholder"));
        placeholder->setMinimumHeight(120);
        layout_->addWidget(placeholder);
        return;
    }
    layout_->setContentsMargins(0, 6, 0, 6);
    const auto& rows = model_.layout().rows;
    // makeRow() appends to `rows_` itself, so calling it in the model's order is what makes
    // rows_[i] match contents[i] at the next refresh.
    for (std::size_t i = 0; i < rows.size(); ++i) layout_->addWidget(makeRow(rows[i], contents[i]));
}

// As many rows with the same lines keep their widgets from one refresh to the next: a row takes
// its new figures, and a new name and colour where the ranking moved; an open tip stays unless
// its row now shows another consumer.
bool ProcessEnergyBarChartView::sameLines(const std::vector<ProcessEnergyBarChartModel::RowContent>& shown,
                                          const std::vector<ProcessEnergyBarChartModel::RowContent>& next) const {
    if (shown.size() != next.size() || rows_.size() != next.size()) return false;
    for (std::size_t i = 0; i < next.size(); ++i) {
        // Only the presence of the optional parts counts, not their values: a pill that goes from
        // one text to another stays in place, while one that appears in a single row has all rows
        // built again.
        if (shown[i].hasAppTip != next[i].hasAppTip || shown[i].pill.has_value() != next[i].pill.has_value() ||
            shown[i].headline.has_value() != next[i].headline.has_value())
            return false;
    }
    return true;
}

void ProcessEnergyBarChartView::showFigures(ShownRow& shown, const ProcessEnergyBarChartModel::Row& row,
                                            const ProcessEnergyBarChartModel::RowContent& content) {
    // The tip was made for the old name, so it is removed and, where the new consumer has one,
    // made again. With an unchanged name it is not touched. Deleting a null pointer does nothing,
    // so a row without a tip needs no check.
    if (shown.name != row.name) {
        shown.name = row.name;
        delete TipAttachment::of(*shown.line);
        if (content.hasAppTip && describe_) appInfoTip(*shown.line, row.name, describe_);
    }
    shown.dot->setColor(row.color, row.colorOpacity);
    // The header knows bar and pill only as QWidget, since their classes are local to this source.
    // The casts hold because makeRow() is the one place that fills these pointers, with exactly
    // these types.
    static_cast<EnergyBar*>(shown.bar)->setFill(row.color, row.colorOpacity, content.fraction);
    shown.label->setText(qtext(content.label));
    // sameLines() has made sure that a row with a pill or headline in its new contents already has
    // the widget for it.
    if (content.pill) static_cast<DeltaPillView*>(shown.pill)->setPill(*content.pill);
    shown.energy->setText(qtext(content.energy));
    if (content.headline) shown.headline->setText(qtext(*content.headline));
}

// Only the bar stretches: the energy column is fixed at 96 and the name column stops at 140, so
// any further width goes to the bar.
QWidget* ProcessEnergyBarChartView::makeRow(const ProcessEnergyBarChartModel::Row& row,
                                            const ProcessEnergyBarChartModel::RowContent& content) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("energyBarRow"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* dot = new ColorDot(row.color, 7, line, row.colorOpacity);
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    auto* nameColumn = new NameColumn(line);
    auto* names = new QHBoxLayout(nameColumn);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(6);
    TokenLabel* label = barChartText(nameColumn, content.label, {12, FontWeight::medium}, 0.92);
    label->setObjectName(QStringLiteral("energyBarLabel"));
    // Shortening in the middle keeps both the start and the end of a long name readable.
    label->setElided(true, Qt::ElideMiddle);
    names->addWidget(label);
    DeltaPillView* pill = content.pill ? new DeltaPillView(*content.pill, nameColumn) : nullptr;
    if (pill) names->addWidget(pill);
    // Takes the spare width of the column, so the pill stands right after the name instead of at
    // the far edge.
    names->addStretch(1);
    layout->addWidget(nameColumn);

    auto* bar = new EnergyBar(row.color, row.colorOpacity, content.fraction, line);
    layout->addWidget(bar, 1);

    auto* energyColumn = new QWidget(line);
    energyColumn->setFixedWidth(energyColumnWidth);
    auto* figures = new QVBoxLayout(energyColumn);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(2);
    const auto trailing = Qt::AlignRight | Qt::AlignVCenter;
    TokenLabel* energy = barChartText(energyColumn, content.energy,
                                      {12, FontWeight::regular, FontDesign::monospaced, true},
                                      0.65, trailing);
    energy->setObjectName(QStringLiteral("energyBarValue"));
    figures->addWidget(energy);
    TokenLabel* headline = nullptr;
    if (content.headline) {
        headline = barChartText(energyColumn, *content.headline, {10}, 0.55, trailing);
        headline->setObjectName(QStringLiteral("energyBarHeadline"));
        headline->setElided(true, Qt::ElideRight);
        figures->addWidget(headline);
    }
    layout->addWidget(energyColumn);

    if (content.hasAppTip && describe_) appInfoTip(*line, row.name, describe_);
    // The values follow the order in which ShownRow declares its fields. Several are of the same
    // pointer type, so the compiler would not notice some swaps.
    rows_.push_back({row.name, line, dot, label, pill, bar, energy, headline});
    return line;
}

}  // namespace pelmox
