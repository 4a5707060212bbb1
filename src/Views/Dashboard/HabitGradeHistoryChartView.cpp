/*
 * Shows a history of habit grades as a chart, or a placeholder when
 * HabitGradeChartModel::showsChart() turns the snapshots down. The chart is a row with the letter
 * axis, the plot and the latest grade, above a row of dates. The view owns the snapshots and the
 * accent, and the plot paints from references to those members. New data either refreshes the
 * existing parts in place or, when the view changes between chart and placeholder, goes through
 * rebuild(), which empties the layout and starts over.
 */
#include "Views/Dashboard/HabitGradeHistoryChartView.h"

#include <chrono>

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "ViewModels/Dashboard/HabitGradeChartModel.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace GradeChart = HabitGradeChartModel;

// The model gives its measures as doubles while Qt's layout calls take whole pixels; the fraction
// is dropped, so 12.9 becomes 12.
int chartPoints(double value) { return static_cast<int>(value); }

QString chartText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "MMM d" with the month names of the person's locale, in the local time zone.
QString chartDateText(WallTime date) {
    // Anything below a millisecond is cut off. The count is then read as time since the Unix
    // epoch, so WallTime's clock has to count from there.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("MMM d"));
}

// The letters A+, C and F at their grades' heights, kept inside the column.
class GradeAxis final : public QWidget {
  public:
    explicit GradeAxis(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("HabitGradeAxis"));
        setFixedWidth(chartPoints(GradeChart::gradeColumnWidth));
        // The same minimum height as the plot and the grade label. All three also expand
        // vertically, so they share the row's height and the letters are placed on the same height
        // the plot draws in.
        setMinimumHeight(chartPoints(GradeChart::chartMinHeight));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setScaledFont(*this, GradeChart::axisFont);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(resolvedColor(SystemColors::label(), appearanceOf(*this), GradeChart::axisTextOpacity));
        const double lineHeight = fontMetrics().height();
        for (std::string_view grade : GradeChart::axisGrades) {
            // axisLabelY() gives the middle of the letter, and the rectangle reaches half a line
            // to either side: y = 40 with a line height of 14 gives a box from 33 to 47.
            const double y = GradeChart::axisLabelY(grade, height());
            painter.drawText(QRectF(0, y - lineHeight / 2, width(), lineHeight), Qt::AlignCenter, chartText(grade));
        }
    }
    void changeEvent(QEvent* event) override {
        // The text colour is worked out while painting, so a change of palette has to trigger a
        // new paint to become visible.
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }
};

// Fills its whole area through the model's draw(). It stores no data of its own, so an update() is
// enough to show what the view holds now.
class GradePlot final : public QWidget {
  public:
    GradePlot(const std::vector<HabitGradeSnapshot>& snapshots, const Color& accent, QWidget* parent)
        : QWidget(parent), snapshots_(snapshots), accent_(accent) {
        setObjectName(QStringLiteral("HabitGradePlot"));
        setMinimumHeight(chartPoints(GradeChart::chartMinHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter, appearanceOf(*this));
        GradeChart::draw(canvas, {static_cast<double>(width()), static_cast<double>(height())}, snapshots_, accent_);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

  private:
    // Both refer to the view's members, not to copies, so they must be bound to objects that
    // outlive painting. The view's members are destroyed before its child widgets, so a destructor
    // added here must not read them.
    const std::vector<HabitGradeSnapshot>& snapshots_;
    const Color& accent_;
};

}  // namespace

HabitGradeHistoryChartView::HabitGradeHistoryChartView(std::vector<HabitGradeSnapshot> snapshots, Color accent,
                                                       QWidget* parent)
    : QWidget(parent), snapshots_(std::move(snapshots)), accent_(std::move(accent)) {
    setObjectName(QStringLiteral("HabitGradeHistoryChart"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The layout is made once and lives as long as the view; rebuild() only changes what is in it.
    rebuild();
}

// Equal data returns at once and leaves the widgets alone. Otherwise the new values are stored
// before any widget is touched, because the make methods and the plot read the members.
void HabitGradeHistoryChartView::setSnapshots(std::vector<HabitGradeSnapshot> snapshots, Color accent) {
    if (snapshots == snapshots_ && accent == accent_) return;
    // Compared before the moves below, while both the old and the new list are still intact.
    const bool sameShape = GradeChart::showsChart(snapshots) == GradeChart::showsChart(snapshots_);
    snapshots_ = std::move(snapshots);
    accent_ = std::move(accent);
    // Two placeholders in a row also count as the same shape, but plot_ is null then, so that case
    // goes to rebuild().
    if (sameShape && plot_) {
        // The row's parts stay; the plot, the latest grade, the dates and the summary follow.
        delete dateRow_;
        // The number of ticks can change with the number of snapshots, so the row is made anew.
        // Deleting the old row took it out of the layout, and adding at the end puts the new one
        // below the chart row again.
        dateRow_ = makeDateRow();
        stack_->addWidget(dateRow_);
        // The name has to match the one set in makeChartRow(), or the latest grade would keep its
        // old text and colour.
        if (auto* grade = chartRow_->findChild<TokenLabel*>(QStringLiteral("HabitGradeCurrent"))) {
            grade->setText(QString::fromStdString(snapshots_.back().grade));
            grade->setColor(accent_);
        }
        chartRow_->setAccessibleDescription(QString::fromStdString(GradeChart::accessibilitySummary(snapshots_)));
        plot_->update();
        return;
    }
    rebuild();
}

// Deletes whatever the layout holds and fills it for the current snapshots. takeAt() hands over
// the item but not the widget's deletion, so both are deleted, the widget first because it is
// reached through the item.
void HabitGradeHistoryChartView::rebuild() {
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These point at widgets just deleted. In the placeholder case they stay null, which is what
    // setSnapshots() and dateLabels() test for.
    chartRow_ = plot_ = dateRow_ = nullptr;
    if (!GradeChart::showsChart(snapshots_)) {
        stack_->setSpacing(0);
        stack_->addWidget(makePlaceholder());
        return;
    }
    stack_->setSpacing(chartPoints(GradeChart::rowSpacing));
    chartRow_ = makeChartRow();
    // The stretch of 1 gives spare height to the chart; the date row keeps its own.
    stack_->addWidget(chartRow_, 1);
    dateRow_ = makeDateRow();
    stack_->addWidget(dateRow_);
}

// Called only once showsChart() has accepted the snapshots. It reads back(), so showsChart() must
// refuse an empty list.
QWidget* HabitGradeHistoryChartView::makeChartRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("HabitGradeChartRow"));
    row->setAccessibleName(chartText(GradeChart::accessibilityLabel));
    row->setAccessibleDescription(QString::fromStdString(GradeChart::accessibilitySummary(snapshots_)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(chartPoints(GradeChart::columnGap));
    layout->addWidget(new GradeAxis(row));
    // Passes the members themselves, since the plot keeps references to what it is given.
    plot_ = new GradePlot(snapshots_, accent_, row);
    layout->addWidget(plot_, 1);
    auto* grade = new TokenLabel(accent_, row);
    grade->setObjectName(QStringLiteral("HabitGradeCurrent"));
    grade->setText(QString::fromStdString(snapshots_.back().grade));
    grade->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grade->setMinimumWidth(chartPoints(GradeChart::currentGradeMinimumWidth));
    grade->setMinimumHeight(chartPoints(GradeChart::chartMinHeight));
    grade->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setScaledFont(*grade, GradeChart::currentGradeFont);
    layout->addWidget(grade);
    return row;
}

QWidget* HabitGradeHistoryChartView::makeDateRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("HabitGradeDates"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(chartPoints(GradeChart::xAxisLeadingInset), 0, chartPoints(GradeChart::xAxisTrailingInset), 0);
    layout->setSpacing(0);
    // The ticks are indices into snapshots_, used below to look up each date.
    const auto ticks = GradeChart::xAxisTicks(snapshots_.size(), GradeChart::dateTickCount);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        auto* label = new TokenLabel(SystemColors::label(), row);
        label->setOpacity(GradeChart::axisTextOpacity);
        label->setText(chartDateText(snapshots_[ticks[i]].timestamp));
        // The outer dates sit flush with the row's edges and those between are centred: of four
        // ticks, 0 is left, 1 and 2 are centred, 3 is right. A single tick is both first and last
        // and goes left, as that test comes first.
        const Qt::Alignment side = i == 0                  ? Qt::AlignLeft
                                   : i + 1 == ticks.size() ? Qt::AlignRight
                                                           : Qt::AlignHCenter;
        label->setAlignment(side | Qt::AlignVCenter);
        // Ignoring the text's width while stretching equally gives the labels equal shares: four
        // labels in 300 pixels get 75 each, however long the month names are.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setScaledFont(*label, GradeChart::axisFont);
        layout->addWidget(label, 1);
    }
    return row;
}

QWidget* HabitGradeHistoryChartView::makePlaceholder() {
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("HabitGradeChartPlaceholder"));
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(0, chartPoints(GradeChart::placeholderTopPadding), 0, 0);
    layout->setSpacing(chartPoints(GradeChart::placeholderSpacing));
    auto* title = new TokenLabel(SystemColors::label(), placeholder);
    title->setText(chartText(GradeChart::placeholderTitle));
    title->setOpacity(GradeChart::placeholderTitleOpacity);
    setScaledFont(*title, GradeChart::placeholderTitleFont);
    layout->addWidget(title);
    auto* text = new TokenLabel(SystemColors::label(), placeholder);
    text->setText(chartText(GradeChart::placeholderText));
    text->setOpacity(GradeChart::placeholderTextOpacity);
    text->setWordWrap(true);
    setScaledFont(*text, GradeChart::placeholderTextFont);
    layout->addWidget(text);
    return placeholder;
}

// Returns the shown dates from left to right, as findChildren() lists direct children in the order
// they were created. The list is empty while the placeholder is up.
QStringList HabitGradeHistoryChartView::dateLabels() const {
    QStringList texts;
    if (!dateRow_) return texts;
    for (auto* label : dateRow_->findChildren<TokenLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        texts.push_back(label->text());
    }
    return texts;
}

}  // namespace pelmox
