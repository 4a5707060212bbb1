/*
 * Shows a power chart as a column of header cells, plot and forecast lines, or a placeholder while
 * the model has nothing to plot. The widgets of both states are built once in the constructor and
 * afterwards only filled, shown or hidden. New inputs and changed settings take the same path:
 * compare with what the model holds, store in the model, then refresh, which reads everything back
 * from it. The plot widget is given that same model object, so the model has to change before the
 * widgets are refreshed.
 */
#include "Views/Charts/PowerFlowChartView.h"

#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"
#include "ViewModels/Charts/SampleFingerprint.h"
#include "Views/Charts/ChartPlaceholder.h"
#include "Views/Charts/ChartPlotArea.h"
#include "Views/Charts/ChartPlotWidget.h"
#include "Views/Charts/PowerFlowHeaderRow.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using FlowModel = PowerFlowChartModel;

constexpr FontSpec kFlowHeadlineFont{11, FontWeight::medium, FontDesign::standard, true};
constexpr FontSpec kFlowForecastDetailFont{10};
// The placeholder stands where the header, plot and time labels would.
constexpr double kFlowPlaceholderExtraHeight = 80;

TokenLabel* flowForecastLine(QWidget* parent, const char* name, const FontSpec& font, double opacity) {
    auto* label = new TokenLabel(SystemColors::label(), parent);
    label->setObjectName(name);
    label->setOpacity(opacity);
    label->setMinimumScaleFactor(0.7);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

PowerFlowChartView::PowerFlowChartView(LiveSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName("powerFlowChart");
    model_.setSettings(FlowModel::Settings::of(*settings_.settings.snapshot()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    placeholder_ = makeChartPlaceholder(this);
    placeholder_->setMinimumHeight(static_cast<int>(FlowModel::chartMinHeight + kFlowPlaceholderExtraHeight));
    placeholder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    root->addWidget(placeholder_, 1);

    content_ = new QWidget(this);
    content_->setObjectName("content");
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    topRow_ = new PowerFlowHeaderRow(content_);
    column->addWidget(topRow_);
    auto* plot = new ChartPlotWidget<FlowModel, PowerFlowPlot>(model_, content_);
    plot->setAccessibleName(QStringLiteral("Power flow over time"));
    chartArea_ = new ChartPlotArea(plot, FlowModel::yAxisWidth, FlowModel::chartMinHeight, 0, content_);
    column->addWidget(chartArea_, 1);

    forecast_ = new QWidget(content_);
    forecast_->setObjectName("forecastReadout");
    auto* lines = new QVBoxLayout(forecast_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    headline_ = flowForecastLine(forecast_, "forecastHeadline", kFlowHeadlineFont, 0.7);
    detail_ = flowForecastLine(forecast_, "forecastDetail", kFlowForecastDetailFont, 0.45);
    lines->addWidget(headline_);
    lines->addWidget(detail_);
    column->addWidget(forecast_);
    root->addWidget(content_, 1);

    // Subscribed once all widgets exist, because the callback refreshes through them. Only the
    // part of the settings this chart uses is compared, so a change elsewhere in the settings
    // costs no redraw.
    settingsObserver_ = settings_.settings.subscribe([this](const PelmoxSettings& value) {
        const auto chosen = FlowModel::Settings::of(value);
        if (chosen == model_.settings()) return;
        model_.setSettings(chosen);
        refresh();
    });
    refresh();
}

PowerFlowChartView::~PowerFlowChartView() = default;

namespace {

// The plain values come first and the samples last, so the long comparison runs only when all else
// is equal. A field added to the inputs has to be added here too, or a change of that field alone
// would never reach the chart.
bool sameInputs(const PowerFlowChartInputs& a, const PowerFlowChartInputs& b) {
    return a.colorBlindMode == b.colorBlindMode && a.adapterMaxW == b.adapterMaxW &&
           a.deviceMaxLoadW == b.deviceMaxLoadW && a.systemCurrentMa == b.systemCurrentMa &&
           a.systemVoltageMv == b.systemVoltageMv && a.compact == b.compact && a.forecast == b.forecast &&
           sameSamples(a.samples, b.samples);
}

}  // namespace

void PowerFlowChartView::setInputs(PowerFlowChartInputs inputs) {
    // Hosts hand the same inputs at every reading; what is shown already is not laid out again.
    if (sameInputs(inputs, model_.inputs())) return;
    // The inputs are moved away here; from now on they are read through the model.
    model_.setInputs(std::move(inputs));
    refresh();
}

// Without a plot it returns early and leaves the old texts in the hidden content. That does no
// harm, since the next refresh with a plot sets them again before the content is seen.
void PowerFlowChartView::refresh() {
    const bool plotted = model_.hasPlot();
    placeholder_->setVisible(!plotted);
    content_->setVisible(plotted);
    // Nothing is derived before there is something to draw.
    if (!plotted) return;
    const bool compact = model_.inputs().compact;
    topRow_->setHeader(PowerFlowHeader::of(model_), compact);
    chartArea_->refresh(model_.wattLabels(), model_.timeLabels(), compact);
    chartArea_->plot()->setAccessibleDescription(QString::fromStdString(model_.accessibilitySummary()));
    showForecast();
}

void PowerFlowChartView::showForecast() {
    const auto& forecast = model_.inputs().forecast;
    forecast_->setVisible(forecast.has_value());
    if (!forecast) return;
    headline_->setText(qtext(forecast->headline));
    // A forecast without a detail hides the second line and empties it, so no detail of an earlier
    // forecast stays behind in the label.
    detail_->setVisible(forecast->detail.has_value());
    detail_->setText(qtext(forecast->detail.value_or("")));
    // Read as one element: the headline, then the detail.
    forecast_->setAccessibleName(qtext(forecast->headline + (forecast->detail ? ", " + *forecast->detail : "")));
}

}  // namespace pelmox
