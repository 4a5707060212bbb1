#include "Views/Charts/ComponentPowerChartView.h"

#include <QVBoxLayout>

#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"
#include "Views/Charts/ChartPlotArea.h"
#include "Views/Charts/ChartPlotWidget.h"

namespace pelmox {

using Model = ComponentPowerChartModel;

ComponentPowerChartView::ComponentPowerChartView(SettingsManager& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName("componentPowerChart");
    model_.setSettings(Model::Settings::of(settings_.settings.get()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    chartArea_ = new ChartPlotArea(new ChartPlotWidget<Model, ComponentPowerPlot>(model_, this),
                                   Model::yAxisWidth, Model::chartMinHeight, Model::plotBottomInset,
                                   this);
    column->addWidget(chartArea_, 1);

    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        const auto chosen = Model::Settings::of(value);
        if (chosen == model_.settings()) return;
        model_.setSettings(chosen);
        refresh();
    });
    refresh();
}

ComponentPowerChartView::~ComponentPowerChartView() = default;

void ComponentPowerChartView::setInputs(ComponentPowerChartInputs inputs) {
    model_.setInputs(std::move(inputs));
    refresh();
}

void ComponentPowerChartView::refresh() {
    chartArea_->refresh(model_.wattLabels(), model_.timeLabels(), model_.inputs().compact);
}

}  // namespace pelmox
