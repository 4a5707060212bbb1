/*
 * Owns the chart's model and shows either a placeholder or the header, plot area and forecast
 * lines built from it. New inputs, a new isolation and changed settings take the same path: each
 * is compared with what the model holds, dropped if equal, otherwise stored there, after which
 * refresh() passes the model's new state to the child widgets. A click on the strip joins that
 * path through setIsolation().
 */
#include "Views/Charts/ComponentPowerChartView.h"

#include <cmath>

#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerForecast.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"
#include "ViewModels/Charts/SampleFingerprint.h"
#include "Views/Charts/ChartPlaceholder.h"
#include "Views/Charts/ChartPlotArea.h"
#include "Views/Charts/ChartPlotWidget.h"
#include "Views/Charts/ComponentPowerForecastStrip.h"
#include "Views/Charts/ComponentPowerHeader.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

using Model = ComponentPowerChartModel;

ComponentPowerChartView::ComponentPowerChartView(LiveSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName("componentPowerChart");
    setAccessibleName(QString::fromUtf8(ComponentPowerForecast::accessibilityLabel));
    // Set before the first refresh(), so the view starts out with the current settings and need
    // not wait for a change.
    model_.setSettings(Model::Settings::of(*settings_.settings.snapshot()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    placeholder_ = makeChartPlaceholder(this);
    // The placeholder takes the place of the whole content widget, not just of the plot, so its
    // minimum height is 90 above the plot's.
    placeholder_->setMinimumHeight(static_cast<int>(Model::chartMinHeight + 90));
    root->addWidget(placeholder_, 1);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    // The strip does not change its own display on a click: the request goes through the model,
    // and refresh() brings the new isolation back to it.
    strip_ = new ComponentPowerInstrumentStrip([this](std::optional<std::string> id) { setIsolation(std::move(id)); },
                                               content_);
    header->addWidget(strip_);
    secondaryRow_ = new ComponentPowerStatRow(content_);
    secondaryRow_->setObjectName("secondaryRow");
    header->addWidget(secondaryRow_);
    directionalRow_ = new ComponentPowerStatRow(content_);
    directionalRow_->setObjectName("directionalRow");
    header->addWidget(directionalRow_);
    column->addLayout(header);
    chartArea_ = new ChartPlotArea(new ChartPlotWidget<Model, ComponentPowerPlot>(model_, content_),
                                   Model::yAxisWidth, Model::chartMinHeight, Model::plotBottomInset, content_);
    column->addWidget(chartArea_, 1);
    forecastStrip_ = new ComponentPowerForecastStrip(content_);
    column->addWidget(forecastStrip_);
    root->addWidget(content_, 1);

    // The handler receives the whole settings value and cuts it down to the part this chart uses,
    // so a change to some other setting ends at the comparison.
    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        const auto chosen = Model::Settings::of(value);
        if (chosen == model_.settings()) return;
        model_.setSettings(chosen);
        refresh();
    });
    refresh();
}

ComponentPowerChartView::~ComponentPowerChartView() = default;

namespace {

// Compares field by field, the samples last, so they are looked at only when everything before
// them is equal. A field added to the inputs must be added here too, or a change in that field
// alone would never reach the screen.
bool sameInputs(const ComponentPowerChartInputs& a, const ComponentPowerChartInputs& b) {
    return a.averageWatts == b.averageWatts && a.sessionEnergy_Wh == b.sessionEnergy_Wh &&
           a.lifetimeEnergy_Wh == b.lifetimeEnergy_Wh && a.systemPowerRails == b.systemPowerRails &&
           a.batteryIsCharging == b.batteryIsCharging && a.batteryInstalled == b.batteryInstalled &&
           a.compact == b.compact && a.forecast == b.forecast && sameSamples(a.samples, b.samples);
}

}  // namespace

void ComponentPowerChartView::setInputs(ComponentPowerChartInputs inputs) {
    // Hosts hand the same inputs at every reading; what is shown already is not laid out again.
    if (sameInputs(inputs, model_.inputs())) return;
    model_.setInputs(std::move(inputs));
    refresh();
}

// No id stands for every series, and asking for that while nothing is isolated returns early like
// any other repeat.
void ComponentPowerChartView::setIsolation(std::optional<std::string> id) {
    if (id == model_.isolatedSeriesID()) return;
    model_.setIsolatedSeriesID(std::move(id));
    refresh();
}

// The accessible description is set before the early return, so the placeholder state gets one as
// well. The hidden children then keep their old contents until a call that has a plot.
void ComponentPowerChartView::refresh() {
    const bool plotted = model_.hasPlot();
    placeholder_->setVisible(!plotted);
    content_->setVisible(plotted);
    setAccessibleDescription(qtext(ComponentPowerForecast::accessibilitySummary(model_)));
    if (!plotted) return;
    strip_->refresh(model_);
    const auto& inputs = model_.inputs();
    secondaryRow_->setItems(ComponentPowerStrip::secondaryRow(inputs));
    auto directional = ComponentPowerStrip::directionalRow(inputs);
    // An empty row is hidden so that the header spends neither height nor spacing on it. The check
    // has to precede the move.
    directionalRow_->setVisible(!directional.empty());
    directionalRow_->setItems(std::move(directional));
    const auto rows = inputs.forecast ? ComponentPowerForecast::rows(*inputs.forecast)
                                      : std::vector<ComponentPowerForecast::Row>{};
    // A forecast with entries shows its strip, even when none of them is a strip key.
    forecastStrip_->setVisible(inputs.forecast && !inputs.forecast->empty());
    // Also called with no rows, which clears the lines of an earlier forecast.
    forecastStrip_->setRows(rows);
    chartArea_->refresh(model_.wattLabels(), model_.timeLabels(), inputs.compact);
}

}  // namespace pelmox
