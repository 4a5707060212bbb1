/*
 * Lays out the battery level chart as a column of widgets and refills them from a single model
 * value. New inputs and a changed idle-time setting both replace model_ and run rebuild(), which
 * sets texts, visibility and minimum heights and then asks the plot to repaint. The widths of the
 * two side columns are measured from their texts and feed the margins of the time row, so the
 * event filter recomputes them when a font changes and the margins when the row is resized. The
 * widgets are made once in the constructor, except the caption rows, which are remade when their
 * number changes.
 */
#include "Views/Charts/BatteryLevelChartView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SettingsEnums.h"
#include "ViewModels/Charts/BatteryLevelPlot.h"
#include "ViewModels/Charts/SampleFingerprint.h"
#include "Views/Charts/ChartPlaceholder.h"
#include "Views/Charts/ChartPlotWidget.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {


namespace {

constexpr FontSpec titleFont{12, FontWeight::medium};
constexpr FontSpec axisFont{11, FontWeight::regular, FontDesign::monospaced};
constexpr FontSpec valueFont{15, FontWeight::semibold, FontDesign::rounded, true};
constexpr FontSpec captionFont{11};

TokenLabel* makeLabel(const Color& color, Qt::Alignment alignment, const FontSpec& font,
                      QWidget* parent, double opacity = 1) {
    auto* label = new TokenLabel(color, parent);
    label->setAlignment(alignment);
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

BatteryLevelChartView::BatteryLevelChartView(LiveSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), model_({}, settings.settings.snapshot()->showIdleTimeOnGraphs()) {
    setObjectName("batteryLevelChart");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);

    placeholder_ = makeChartPlaceholder(this);
    root->addWidget(placeholder_);

    title_ = makeLabel(SystemColors::label(), Qt::AlignLeft | Qt::AlignVCenter, titleFont, this, 0.5);
    title_->setObjectName("title");
    root->addWidget(title_);

    plotRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(plotRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    percentColumn_ = new QWidget(plotRow_);
    percentColumn_->setFixedWidth(static_cast<int>(BatteryLevelChartModel::yAxisWidth));
    auto* percents = new QVBoxLayout(percentColumn_);
    percents->setContentsMargins(0, 0, 0, 0);
    percents->setSpacing(0);
    const auto trailing = Qt::AlignRight | Qt::AlignVCenter;
    topLabel_ = makeLabel(BatteryLevelChartModel::axisColor(), trailing, axisFont, percentColumn_);
    middleLabel_ = makeLabel(BatteryLevelChartModel::axisColor(), trailing, axisFont, percentColumn_);
    bottomLabel_ = makeLabel(BatteryLevelChartModel::axisColor(), trailing, axisFont, percentColumn_);
    topLabel_->setObjectName("axisTop");
    middleLabel_->setObjectName("axisMiddle");
    bottomLabel_->setObjectName("axisBottom");
    percents->addWidget(topLabel_);
    percents->addStretch(1);
    percents->addWidget(middleLabel_);
    percents->addStretch(1);
    percents->addWidget(bottomLabel_);
    row->addWidget(percentColumn_, 0, Qt::AlignTop);
    plot_ = new ChartPlotWidget<BatteryLevelChartModel, BatteryLevelPlot>(model_, plotRow_);
    plot_->setObjectName("plot");
    row->addWidget(plot_, 1);
    value_ = makeLabel(SystemColors::label(), trailing, valueFont, plotRow_);
    value_->setObjectName("currentValue");
    value_->setFixedWidth(static_cast<int>(BatteryLevelChartModel::valueColWidth));
    row->addWidget(value_);
    root->addWidget(plotRow_);

    timeRow_ = new QWidget(this);
    timeRow_->setObjectName("timeRow");
    timeLayout_ = new QHBoxLayout(timeRow_);
    timeLayout_->setSpacing(0);
    firstTime_ = makeLabel(BatteryLevelChartModel::axisColor(), Qt::AlignLeft | Qt::AlignVCenter, axisFont, timeRow_);
    middleTime_ = makeLabel(BatteryLevelChartModel::axisColor(), Qt::AlignCenter, axisFont, timeRow_);
    lastTime_ = makeLabel(BatteryLevelChartModel::axisColor(), trailing, axisFont, timeRow_);
    timeLayout_->addWidget(firstTime_);
    timeLayout_->addStretch(1);
    timeLayout_->addWidget(middleTime_);
    timeLayout_->addStretch(1);
    timeLayout_->addWidget(lastTime_);
    // The row's margins depend on its own width, which is known only once a layout has sized it,
    // so its resizes are watched.
    timeRow_->installEventFilter(this);
    root->addWidget(timeRow_);

    captions_ = new QWidget(this);
    captions_->setObjectName("forecastCaptions");
    captionLayout_ = new QVBoxLayout(captions_);
    captionLayout_->setSpacing(1);
    root->addWidget(captions_);
    root->addStretch(1);

    // These four labels are the ones fitColumns() measures. Their filter goes on after all the
    // widgets exist, because a font change runs fitColumns(), which also touches the caption
    // layout and the time row.
    for (QWidget* label : {topLabel_, middleLabel_, bottomLabel_, value_}) label->installEventFilter(this);

    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        // A published value that leaves the idle-time flag as it is ends here, without a new
        // layout.
        if (value.showIdleTimeOnGraphs() == model_.showIdleTime()) return;
        // The new model is built completely from the old one's inputs before the assignment
        // replaces the old one.
        model_ = BatteryLevelChartModel(model_.inputs(), value.showIdleTimeOnGraphs());
        rebuild();
    });
    rebuild();
}

BatteryLevelChartView::~BatteryLevelChartView() = default;

namespace {

// Each field compared here decides whether setInputs() redraws: a field added to the inputs but
// not to this list could change without the chart following. The samples come last, so they are
// compared only when the other fields agree.
bool sameInputs(const BatteryLevelChartInputs& a, const BatteryLevelChartInputs& b) {
    return a.title == b.title && a.inferredChargeLimit == b.inferredChargeLimit &&
           a.pelmoxForecast == b.pelmoxForecast && a.systemForecast == b.systemForecast &&
           a.currentDisplayPercent == b.currentDisplayPercent && a.chartMinHeight == b.chartMinHeight &&
           a.batteryInstalled == b.batteryInstalled && sameSamples(a.samples, b.samples);
}

}  // namespace

void BatteryLevelChartView::setInputs(BatteryLevelChartInputs inputs) {
    // Reading the setting afresh lets a change count even if the observer has not run yet. When it
    // does run, it finds the model already matching and returns.
    const bool showIdleTime = settings_.settings.snapshot()->showIdleTimeOnGraphs();
    // Hosts hand the same inputs at every reading; what is shown already is not laid out again.
    if (showIdleTime == model_.showIdleTime() && sameInputs(inputs, model_.inputs())) return;
    model_ = BatteryLevelChartModel(std::move(inputs), showIdleTime);
    rebuild();
}

// Brings each widget in line with model_, whatever was shown before. The percentage and value
// texts have to be set before fitColumns(), which measures them.
void BatteryLevelChartView::rebuild() {
    const bool placeholder = model_.showsPlaceholder();
    const double minHeight = model_.inputs().chartMinHeight;
    setAccessibleName(QString::fromStdString(model_.accessibilityLabel()));
    setAccessibleDescription(QString::fromStdString(model_.accessibilityValue()));

    placeholder_->setVisible(placeholder);
    placeholder_->setText(QString::fromStdString(model_.placeholderText()));
    // Heights are rounded up so that a fraction is not lost: a minimum of 100.5 gives the
    // placeholder 139 (138.5 rounded up) and the plot 101.
    placeholder_->setMinimumHeight(static_cast<int>(std::ceil(minHeight + 38)));
    const auto& title = model_.inputs().title;
    title_->setVisible(!placeholder && title.has_value());
    title_->setText(QString::fromStdString(title.value_or("")));
    plotRow_->setVisible(!placeholder);
    const int plotHeight = static_cast<int>(std::ceil(minHeight));
    percentColumn_->setMinimumHeight(plotHeight);
    plot_->setMinimumHeight(plotHeight);
    value_->setMinimumHeight(plotHeight);
    const auto labels = model_.percentLabels();
    topLabel_->setText(QString::fromStdString(labels.top));
    middleLabel_->setText(QString::fromStdString(labels.middle));
    bottomLabel_->setText(QString::fromStdString(labels.bottom));
    value_->setText(QString::fromStdString(model_.currentValueText()));
    value_->setColor(model_.currentValueColor());
    fitColumns();
    showTimeRow();
    showCaptions();
    plot_->update();
}

void BatteryLevelChartView::showTimeRow() {
    // No labels, either because the placeholder is shown or because the model has none, hides the
    // row. The old texts stay in the hidden labels until the next set replaces them.
    const auto labels = model_.showsPlaceholder() ? std::nullopt : model_.timeLabels();
    timeRow_->setVisible(labels.has_value());
    if (!labels) return;
    firstTime_->setText(QString::fromStdString(labels->first));
    middleTime_->setText(QString::fromStdString(labels->middle));
    lastTime_->setText(QString::fromStdString(labels->last));
    updateTimeRowPadding();
}

// Takes the column widths from minimumWidth(), which setFixedWidth() changes at once, while
// width() would still hold the old value until the next layout. The leading padding is cut to a
// whole number and the trailing one rounded, so 12.6 becomes 12 on the left and 13 on the right.
void BatteryLevelChartView::updateTimeRowPadding() {
    const double axis = percentColumn_->minimumWidth(), value = value_->minimumWidth();
    timeLayout_->setContentsMargins(
        static_cast<int>(model_.timeRowLeadingPadding(axis)), 0,
        static_cast<int>(std::lround(model_.timeRowTrailingPadding(timelineRowWidth_, axis, value))), 0);
}

void BatteryLevelChartView::fitColumns() {
    // The percentage and value columns are 40 and 44 points unless their texts at the present
    // text scale need more ("100%" at the largest sizes): a figure is never cut on the left.
    const auto textWidth = [](const TokenLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) + 2;
    };
    // Starting from the base width each time, not from the present one, lets a column shrink again
    // when the text does. With a base of 44, a value text 50 wide gives a column of 52, and one 30
    // wide leaves it at 44.
    int axis = static_cast<int>(BatteryLevelChartModel::yAxisWidth);
    for (const TokenLabel* label : {topLabel_, middleLabel_, bottomLabel_}) axis = std::max(axis, textWidth(label));
    const int value = std::max(static_cast<int>(BatteryLevelChartModel::valueColWidth), textWidth(value_));
    percentColumn_->setFixedWidth(axis);
    value_->setFixedWidth(value);
    // The 4 is the spacing between the percentage column and the plot, so the captions begin at
    // the plot's left edge: a column of 52 gives a margin of 56. Change both together.
    captionLayout_->setContentsMargins(axis + 4, 0, 0, 0);
    updateTimeRowPadding();
}

void BatteryLevelChartView::showCaptions() {
    const auto captions = model_.showsPlaceholder()
                              ? std::vector<BatteryLevelChartModel::ForecastCaption>{}
                              : model_.forecastCaptions();
    captions_->setVisible(!captions.empty());
    // The same number of captions keeps its rows: a reading changes their texts, not the layout.
    if (captions.size() != captionRows_.size()) {
        // takeAt() hands over the layout item but leaves its widget alive, so both are deleted.
        // Deleting the row also deletes its dot and text, which leaves the pointers in
        // captionRows_ dangling until the clear() below.
        while (auto* item = captionLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        captionRows_.clear();
        for (std::size_t i = 0; i < captions.size(); ++i) captionRows_.push_back(addCaptionRow());
    }
    // Both vectors have the same length here, either already or after the refill above, so one
    // index serves both.
    for (std::size_t i = 0; i < captions.size(); ++i) {
        captionRows_[i].dot->setColor(captions[i].color);
        captionRows_[i].text->setColor(captions[i].color);
        captionRows_[i].text->setText(QString::fromStdString(captions[i].text));
    }
}

// Appends an empty row to the caption layout and returns pointers to its two parts. The row widget
// owns them, so they are valid only until showCaptions() deletes the row; the colours set here are
// replaced by the caller.
BatteryLevelChartView::CaptionRow BatteryLevelChartView::addCaptionRow() {
    auto* row = new QWidget(captions_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* dot = new ColorDot(SystemColors::primary(), 5, row);
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    auto* text = makeLabel(SystemColors::primary(), Qt::AlignLeft | Qt::AlignVCenter, captionFont, row);
    text->setObjectName("forecastCaption");
    layout->addWidget(text, 1);
    captionLayout_->addWidget(row);
    return {dot, text};
}

bool BatteryLevelChartView::eventFilter(QObject* watched, QEvent* event) {
    // A new text scale reaches each label as a font change of its own.
    if (event->type() == QEvent::FontChange && watched != timeRow_) fitColumns();
    // The row's full width feeds the padding that keeps its labels over the history part.
    if (watched == timeRow_ && event->type() == QEvent::Resize) {
        const double measured = timeRow_->width();
        // A resize that changes only the height is ignored. The comparison also ends the cycle if
        // the new margins cause another resize at the same width.
        if (measured != timelineRowWidth_) {
            timelineRowWidth_ = measured;
            updateTimeRowPadding();
            // Lay the labels out at once, so a picture taken right after a resize has them.
            timeLayout_->activate();
        }
    }
    // The events are only observed: the base filter returns false, so the label or row still
    // handles them itself.
    return QWidget::eventFilter(watched, event);
}

}  // namespace pelmox
