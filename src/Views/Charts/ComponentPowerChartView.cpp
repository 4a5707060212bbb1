#include "Views/Charts/ComponentPowerChartView.h"

#include <QVBoxLayout>

#include "Services/Settings/SettingsManager.h"
#include "Views/Charts/ComponentPowerChartArea.h"

namespace pelmox {

using Model = ComponentPowerChartModel;

ComponentPowerChartView::ComponentPowerChartView(SettingsManager& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName("componentPowerChart");
    model_.setSettings(Model::Settings::of(settings_.settings.get()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    chartArea_ = new ComponentPowerChartArea(model_, this);
    column->addWidget(chartArea_, 1);

    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        const auto chosen = Model::Settings::of(value);
        if (chosen == model_.settings()) return;
        model_.setSettings(chosen);
        refresh();
    });
}

ComponentPowerChartView::~ComponentPowerChartView() = default;

void ComponentPowerChartView::setInputs(ComponentPowerChartInputs inputs) {
    model_.setInputs(std::move(inputs));
    refresh();
}

void ComponentPowerChartView::refresh() { chartArea_->refresh(); }

}  // namespace pelmox
