/*
 * Arranges a plot canvas with three watt labels on its left and a row of time labels beneath. The
 * constructor builds the layout once and takes over the canvas; refresh then only swaps texts,
 * insets and the time row's visibility and asks the canvas to repaint.
 */
#include "Views/Charts/ChartPlotArea.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ViewModels/Charts/ChartPlotFrame.h"
#include "Views/Charts/ChartTimelineRow.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr FontSpec kPlotAreaWattFont{11, FontWeight::regular, FontDesign::monospaced};

TokenLabel* plotAreaWattLabel(QWidget* parent, const char* name) {
    auto* label = new TokenLabel(ChartPlotFrame::axisColor(), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setScaledFont(*label, kPlotAreaWattFont);
    return label;
}

}  // namespace

ChartPlotArea::ChartPlotArea(QWidget* plot, double yAxisWidth, double chartMinHeight,
                             double plotBottomInset, QWidget* parent)
    : QWidget(parent), yAxisWidth_(yAxisWidth), plot_(plot) {
    setObjectName("chartArea");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto* plotRow = new QHBoxLayout;
    // refresh repeats this 4 in the time row's leading inset: a watt column of 40 gives 44.
    // Changing one without the other shifts the time labels against the canvas.
    plotRow->setSpacing(4);
    auto* watts = new QWidget(this);
    watts->setObjectName("wattLabels");
    watts->setFixedWidth(static_cast<int>(yAxisWidth));
    watts->setMinimumHeight(static_cast<int>(chartMinHeight));
    auto* wattColumn = new QVBoxLayout(watts);
    wattColumn->setContentsMargins(0, 0, 0, static_cast<int>(plotBottomInset));
    wattColumn->setSpacing(0);
    topLabel_ = plotAreaWattLabel(watts, "maxWatts");
    middleLabel_ = plotAreaWattLabel(watts, "midWatts");
    bottomLabel_ = plotAreaWattLabel(watts, "zeroWatts");
    wattColumn->addWidget(topLabel_);
    // Two equal stretches keep the middle label halfway between the outer ones, since all three
    // share one font and line height.
    wattColumn->addStretch(1);
    wattColumn->addWidget(middleLabel_);
    wattColumn->addStretch(1);
    wattColumn->addWidget(bottomLabel_);
    plotRow->addWidget(watts);
    // Reparenting makes this area the owner, so the plot is deleted with it whatever parent it
    // came with.
    plot_->setParent(this);
    plot_->setObjectName("plot");
    plot_->setMinimumHeight(static_cast<int>(chartMinHeight));
    plotRow->addWidget(plot_, 1);
    column->addLayout(plotRow, 1);

    timeRow_ = new ChartTimelineRow(this);
    timeRow_->setObjectName("timeRow");
    column->addWidget(timeRow_);
}

void ChartPlotArea::refresh(const ChartScale::WattLabels& watts,
                            std::vector<ChartTimeLabels::Label> times, bool compact) {
    topLabel_->setText(QString::fromStdString(watts.top));
    middleLabel_->setText(QString::fromStdString(watts.middle));
    bottomLabel_->setText(QString::fromStdString(watts.bottom));
    // While hidden, the row takes no space in the column, and the plot row gets its height.
    timeRow_->setVisible(!times.empty());
    // The labels line up with the canvas, which starts after the watt column and its spacing.
    timeRow_->setInsets({static_cast<int>(yAxisWidth_) + 4, compact ? 8 : 0, compact ? 12 : 0});
    // `times` is moved away here, so the emptiness test has to stay above this call.
    timeRow_->setLabels(std::move(times), compact);
    plot_->update();
}

}  // namespace pelmox
