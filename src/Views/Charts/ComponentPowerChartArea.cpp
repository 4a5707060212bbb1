/*
 * Lays out a plot canvas with three watt labels to its left and a row of time labels below. The
 * constructor builds the widgets and ends with refresh(), which takes the label texts from the
 * model, passes them on and schedules a repaint of the plot. Nothing here listens to the model, so
 * its owner must call refresh() after changing it.
 */
#include "Views/Charts/ComponentPowerChartArea.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ViewModels/Charts/ChartPlotFrame.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"
#include "Views/Charts/ChartPlotWidget.h"
#include "Views/Charts/ChartTimelineRow.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Model = ComponentPowerChartModel;

constexpr FontSpec kWattLabelFont{11, FontWeight::regular, FontDesign::monospaced};


TokenLabel* wattLabel(QWidget* parent) {
    auto* label = new TokenLabel(ChartPlotFrame::axisColor(), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setScaledFont(*label, kWattLabelFont);
    return label;
}

}  // namespace

ComponentPowerChartArea::ComponentPowerChartArea(const Model& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("chartArea");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto* plotRow = new QHBoxLayout;
    // This spacing of 4 is repeated in refresh() as part of the time row's inset, so the two must
    // change together.
    plotRow->setSpacing(4);
    auto* watts = new QWidget(this);
    watts->setObjectName("wattLabels");
    watts->setFixedWidth(static_cast<int>(Model::yAxisWidth));
    watts->setMinimumHeight(static_cast<int>(Model::chartMinHeight));
    auto* wattColumn = new QVBoxLayout(watts);
    // The labels span the plot height: "0 W" sits on the plot's bottom edge.
    wattColumn->setContentsMargins(0, 0, 0, static_cast<int>(Model::plotBottomInset));
    wattColumn->setSpacing(0);
    topLabel_ = wattLabel(watts);
    topLabel_->setObjectName("maxWatts");
    middleLabel_ = wattLabel(watts);
    middleLabel_->setObjectName("midWatts");
    bottomLabel_ = wattLabel(watts);
    bottomLabel_->setObjectName("zeroWatts");
    wattColumn->addWidget(topLabel_);
    // Two equal stretches keep the middle label halfway between the top and bottom ones at any
    // height.
    wattColumn->addStretch(1);
    wattColumn->addWidget(middleLabel_);
    wattColumn->addStretch(1);
    wattColumn->addWidget(bottomLabel_);
    plotRow->addWidget(watts);
    plot_ = new ChartPlotWidget<Model, ComponentPowerPlot>(model_, this);
    plot_->setMinimumHeight(static_cast<int>(Model::chartMinHeight));
    plot_->setObjectName("plot");
    plotRow->addWidget(plot_, 1);
    column->addLayout(plotRow, 1);

    timeRow_ = new ChartTimelineRow(this);
    timeRow_->setObjectName("timeRow");
    column->addWidget(timeRow_);
    // Comes last because refresh() uses the three labels, the plot and the time row without
    // checking them.
    refresh();
}

void ComponentPowerChartArea::refresh() {
    const auto labels = model_.wattLabels();
    topLabel_->setText(QString::fromStdString(labels.top));
    middleLabel_->setText(QString::fromStdString(labels.middle));
    bottomLabel_->setText(QString::fromStdString(labels.bottom));

    auto times = model_.timeLabels();
    const bool compact = model_.inputs().compact;
    // Without labels the row is hidden and the layout gives its height to the plot. This has to be
    // read before `times` is moved from below.
    timeRow_->setVisible(!times.empty());
    // The labels line up with the canvas, which starts after the watt column and its spacing.
    timeRow_->setInsets({static_cast<int>(Model::yAxisWidth) + 4, compact ? 8 : 0, compact ? 12 : 0});
    timeRow_->setLabels(std::move(times), compact);
    plot_->update();
}

}  // namespace pelmox
