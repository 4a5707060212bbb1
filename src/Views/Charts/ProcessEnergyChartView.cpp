/*
 * Stacks a plot with its value and time labels, a readout line, a quality caption and a list of
 * bars, all fed from one model. New inputs or a change of the idle-time setting build a whole new
 * model and pass its results to the widgets; hovering over the plot only asks the current model
 * for another readout. The plot keeps a plain pointer to the model, so the order in which models
 * are swapped and freed matters. A font change of the value labels also reaches the layout,
 * through the overhang of their column.
 */
#include "Views/Charts/ProcessEnergyChartView.h"

#include <algorithm>
#include <functional>

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Charts/EnergyChartAxes.h"
#include "Views/Charts/ProcessEnergyBarChartView.h"
#include "Views/Charts/ProcessEnergyPlotWidget.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

// The value labels and the plot side by side; the label column reaches `overhang` points above
// and below the plot so the labels on its top and bottom lines show whole.
class EnergyPlotRow final : public QWidget {
  public:
    explicit EnergyPlotRow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("plotRow"));
        axis = new EnergyValueAxis(this);
        plot = new ProcessEnergyPlotWidget(this);
        // The font change arrives at the axis and not at this row, so the row watches the axis for
        // it.
        axis->installEventFilter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        updateHeight();
    }

    int overhang() const { return axis->overhang(); }

    std::function<void()> overhangChanged;
    EnergyValueAxis* axis = nullptr;
    ProcessEnergyPlotWidget* plot = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        placeChildren();
        QWidget::resizeEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == axis && event->type() == QEvent::FontChange) {
            // The row takes its new height first; the callback then lets the chart fit the gaps
            // around it to the new overhang.
            updateHeight();
            if (overhangChanged) overhangChanged();
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    void updateHeight() {
        // The plot keeps its height whatever the font: an overhang of 6 makes the row 12 points
        // higher and moves the plot down by 6.
        setFixedHeight(static_cast<int>(ProcessEnergyChartModel::chartHeight) + 2 * overhang());
        // Placed at once and not left to the resize event, which Qt holds back while a widget is
        // hidden and does not send when the size stays the same.
        placeChildren();
    }
    void placeChildren() {
        const int axisWidth = static_cast<int>(ProcessEnergyChartModel::yAxisWidth);
        axis->setGeometry(0, 0, axisWidth, height());
        // A row narrower than the label column would give the plot a negative width; it gets zero
        // instead.
        plot->setGeometry(axisWidth, overhang(), std::max(0, width() - axisWidth),
                          static_cast<int>(ProcessEnergyChartModel::chartHeight));
    }
};

namespace {

constexpr int sectionSpacing = 10;
constexpr FontSpec readoutFont{13, FontWeight::regular, FontDesign::monospaced};

TokenLabel* energyChartText(QWidget* parent, const char* name, const FontSpec& font,
                            double opacity) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

ProcessEnergyChartView::ProcessEnergyChartView(LiveSettings& settings, Options options,
                                               QWidget* parent)
    : QWidget(parent), settings_(settings), options_(std::move(options)) {
    setObjectName(QStringLiteral("processEnergyChart"));
    if (!options_.clock) options_.clock = Clock::system();
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);

    plotRow_ = new EnergyPlotRow(this);
    plot_ = plotRow_->plot;
    plot_->hoverChanged = [this] { showReadout(); };
    plotRow_->overhangChanged = [this] { updatePlotRowSpacing(); };
    layout_->addWidget(plotRow_);
    belowPlotRow_ = new QSpacerItem(0, sectionSpacing, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout_->addSpacerItem(belowPlotRow_);

    auto* timeRow = new QWidget(this);
    auto* timeLayout = new QHBoxLayout(timeRow);
    // The left margin equals the width of the value label column, so the time labels start at the
    // plot's left edge.
    timeLayout->setContentsMargins(static_cast<int>(ProcessEnergyChartModel::yAxisWidth), 0, 0, 0);
    timeAxis_ = new EnergyTimeAxis(timeRow);
    timeLayout->addWidget(timeAxis_);
    layout_->addWidget(timeRow);
    layout_->addSpacing(sectionSpacing);

    layout_->addWidget(makeReadoutRow());
    layout_->addSpacing(sectionSpacing);
    quality_ = energyChartText(this, "qualityCaption", FontSpec{10}, 0.42);
    quality_->setAccessibleName(qtext(ProcessEnergyChartModel::qualityAccessibilityLabel));
    layout_->addWidget(quality_);
    layout_->addSpacing(sectionSpacing);
    bars_ = new ProcessEnergyBarChartView(options_.describe, this);
    layout_->addWidget(bars_);
    layout_->addStretch(1);
    updatePlotRowSpacing();

    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        // Other settings do not concern the chart. The inputs are passed by value, so the rebuild
        // has its own copy when it frees the model they came from.
        if (value.showIdleTimeOnGraphs() != model_->showIdleTime()) rebuild(model_->inputs());
    });
    // Gives the chart its first model. setInputs() and showReadout() use `model_` without a null
    // check and count on this.
    rebuild({});
}

ProcessEnergyChartView::~ProcessEnergyChartView() {
    // The plot keeps a pointer to the model; it must not outlive it in a late paint.
    plot_->setModel(nullptr);
}

QWidget* ProcessEnergyChartView::makeReadoutRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("readoutRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    readoutTime_ = energyChartText(row, "readoutTime", readoutFont, 1);
    layout->addWidget(readoutTime_);
    // Slots for the largest possible number of series are made up front, so moving the pointer
    // over the plot creates no widgets; showReadout() fills and hides them.
    for (std::size_t i = 0; i < ProcessEnergyDerived::maxSeries; ++i) {
        ReadoutItem item;
        item.item = new QWidget(row);
        item.item->setObjectName(QStringLiteral("readoutItem"));
        auto* itemLayout = new QHBoxLayout(item.item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(4);
        item.dot = new ColorDot(EnergyChartPalette::color(i), 6, item.item);
        itemLayout->addWidget(item.dot, 0, Qt::AlignVCenter);
        item.value = energyChartText(item.item, "readoutValue", readoutFont, 0.5);
        itemLayout->addWidget(item.value);
        layout->addWidget(item.item);
        readoutItems_.push_back(item);
    }
    layout->addStretch(1);
    return row;
}

void ProcessEnergyChartView::setInputs(ProcessEnergyChartInputs inputs) {
    // Hosts assign on every refresh; only the placeholder's window moves on with the clock.
    if (!model_->showsPlaceholder() && inputs == model_->inputs()) return;
    rebuild(std::move(inputs));
}

void ProcessEnergyChartView::rebuild(ProcessEnergyChartInputs inputs) {
    const bool showIdleTime = settings_.settings.snapshot()->showIdleTimeOnGraphs();
    auto model = std::make_unique<ProcessEnergyChartModel>(std::move(inputs), showIdleTime,
                                                           options_.clock->now());
    // The plot is pointed at the new model before the assignment below frees the old one. The
    // other way round it would hold a dangling pointer in between.
    plot_->setModel(model.get());
    model_ = std::move(model);

    const bool placeholder = model_->showsPlaceholder();
    plotRow_->axis->setLabels(model_->valueLabels(), placeholder);
    timeAxis_->setLabels(model_->timeLabels(), placeholder, model_->compact());
    plot_->setAccessibleName(qtext(placeholder ? ProcessEnergyChartModel::placeholderAccessibilityLabel
                                               : ProcessEnergyChartModel::plotAccessibilityLabel));
    // The placeholder has no data to sum up, so an earlier summary is cleared.
    plot_->setAccessibleDescription(placeholder ? QString() : qtext(model_->accessibilitySummary()));
    const auto caption = model_->qualityCaption();
    quality_->setText(qtext(caption.visible));
    quality_->setAccessibleDescription(qtext(caption.accessibilityValue));
    const auto& given = model_->inputs();
    bars_->setInputs(given.data, given.summaries, given.forecast);
    // The pointer may still rest on the plot, so the readout is worked out again for the same
    // place with the new data.
    showReadout();
}

void ProcessEnergyChartView::showReadout() {
    const auto readout = model_->readout(plot_->hoverX(), plot_->chartWidth());
    readoutTime_->setText(qtext(readout.time));
    readoutTime_->setOpacity(readout.hovering ? 0.6 : ProcessEnergyChartModel::axisLabelOpacity);
    std::size_t shown = 0;
    for (const auto& item : readout.items) {
        // Items beyond the number of slots are dropped rather than read past the end of the list.
        if (shown >= readoutItems_.size()) break;
        const ReadoutItem& slot = readoutItems_[shown++];
        // The colour goes by the item's series and not by the slot: if only series 0 and 2 have
        // values, slot 1 takes the colour of series 2.
        slot.dot->setColor(EnergyChartPalette::color(item.series));
        slot.value->setText(qtext(item.value));
        slot.value->setOpacity(readout.hovering ? 0.8 : 0.5);
        slot.item->setVisible(true);
    }
    // Hides the slots that an earlier readout with more items had filled.
    for (std::size_t i = shown; i < readoutItems_.size(); ++i) readoutItems_[i].item->setVisible(false);
}

// The label column's overhang already puts empty space above and below the plot, so the gaps
// shrink by it to keep the plot 10 points from its neighbours. An overhang of 6 leaves a gap of 4;
// one of 10 or more leaves none.
void ProcessEnergyChartView::updatePlotRowSpacing() {
    const int gap = std::max(0, sectionSpacing - plotRow_->overhang());
    layout_->setContentsMargins(0, gap, 0, 0);
    belowPlotRow_->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Qt does not notice a changed spacer by itself; the layout has to be invalidated for the new
    // size to count.
    layout_->invalidate();
}

}  // namespace pelmox
