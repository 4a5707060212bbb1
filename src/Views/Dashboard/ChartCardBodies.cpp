#include "Views/Dashboard/ChartCardBodies.h"

#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/BatteryControl/BatteryServiceReads.h"
#include "ViewModels/Charts/HistoricalCoverageText.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/BatteryLevelChartView.h"
#include "Views/Charts/ChartPlaceholder.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Charts/PowerFlowChartView.h"
#include "Views/Dashboard/CardBodyRefresh.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int chartCaptionSpacing = 4;

// The window's samples; none for a window the cache has no entry for.
PowerSampleList cardSamplesOf(const PowerViewModel& viewModel, HistoryTimeScale scale) {
    // Held in a local because `found` points into it until the return.
    const PowerHistoryCache cache = viewModel.historicalCache.get();
    const auto found = cache.find(scale);
    return found == cache.end() ? PowerSampleList{} : found->second;
}

// The window's coverage as the caption under `drawn` tells it; none while it is not known.
std::optional<HistoricalCoverageSummary> cardCoverageOf(const PowerViewModel& viewModel, HistoryTimeScale scale,
                                                        const PowerSampleList& drawn) {
    const auto cache = viewModel.historicalCoverageCache.get();
    const auto found = cache.find(scale);
    if (found == cache.end()) return std::nullopt;
    return HistoricalCoverageText::drawnCoverage(found->second, drawn);
}

QVBoxLayout* chartBodyStack(QWidget& body) {
    auto* stack = new QVBoxLayout(&body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return stack;
}

// Gives back the container and, through `layout`, its column for the caller to fill. The chart and
// its caption share the container, so hiding it hides both and the body's layout skips them
// together.
QWidget* makeChartStack(QWidget& body, QVBoxLayout*& layout) {
    auto* stack = new QWidget(&body);
    layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(chartCaptionSpacing);
    return stack;
}

// The chart and its caption take the body's height, which takes the card's; the notice and the
// stand-ins keep to the top, the room below them left empty.
void addChartStack(QVBoxLayout& stack, QWidget* chartStack) {
    stack.addWidget(chartStack, 1);
    stack.addStretch(0);
}

// The body follows the view model's reading, display state and caches and the settings.
void followHistory(CardBodyRefresh& refresh, const DashboardEnvironment& environment) {
    PowerViewModel& viewModel = environment.viewModel;
    refresh.follow(viewModel.displayState);
    refresh.follow(viewModel.currentState);
    refresh.follow(viewModel.historicalCache);
    refresh.follow(viewModel.historicalCoverageCache);
    refresh.follow(viewModel.oldestHistoryDate);
    refresh.follow(environment.settings.settings);
}

}  // namespace

SystemPowerCardBody::SystemPowerCardBody(const DashboardEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("SystemPowerCardBody"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QVBoxLayout* stack = chartBodyStack(*this);
    notice_ = new SevenDayHistoryNotice(SystemPowerCardValues::noticeMinHeight, this);
    live_ = new ComponentPowerView(this);
    // The waiting message wraps; the stand-in keeps the notice's room so it is never squeezed.
    live_->setMinimumHeight(static_cast<int>(SystemPowerCardValues::noticeMinHeight));
    QVBoxLayout* chartLayout = nullptr;
    chartStack_ = makeChartStack(*this, chartLayout);
    chart_ = new ComponentPowerChartView(environment_.settings, chartStack_);
    coverage_ = new HistoricalCoverageLabel(chartStack_);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(coverage_);
    stack->addWidget(notice_);
    stack->addWidget(live_);
    addChartStack(*stack, chartStack_);
    // Comes after the last child is made, since refresh() uses the widgets without null checks.
    // Called directly, it gives the body its first state without waiting for a publish.
    refresh();
    refresh_ = std::make_unique<CardBodyRefresh>(*this, [this] { refresh(); });
    followHistory(*refresh_, environment_);
}

// Defined where CardBodyRefresh is a complete type, which the unique_ptr needs to delete it.
SystemPowerCardBody::~SystemPowerCardBody() { refresh_.reset(); }

void SystemPowerCardBody::refresh() {
    PowerViewModel& viewModel = environment_.viewModel;
    const HistoryTimeScale scale = SystemPowerCardValues::scale(*environment_.settings.settings.snapshot());
    const PowerSampleList samples = cardSamplesOf(viewModel, scale);
    // The sample count is that of the list drawn below, so the choice and the drawing cannot
    // disagree within one refresh.
    shows_ = SystemPowerCardValues::shows(scale, viewModel.hasDayOfHistory(), samples.size());
    // The three tests compare the same value, so at most one of the children is visible.
    notice_->setVisible(shows_ == HistoryCardShows::notice);
    live_->setVisible(shows_ == HistoryCardShows::standIn);
    chartStack_->setVisible(shows_ == HistoryCardShows::chart);
    const DisplayState display = viewModel.displayState.get();
    const auto direction = SystemPowerCardValues::batteryChargeDirection(viewModel.currentState.get());
    if (shows_ == HistoryCardShows::standIn) live_->setInputs(componentPowerInputs(display, direction));
    // A hidden chart keeps its earlier inputs, which spares the forecast and the coverage lookup;
    // the refresh that next shows it sets them all again.
    if (shows_ != HistoryCardShows::chart) return;
    ComponentPowerChartInputs inputs;
    inputs.samples = samples;
    inputs.averageWatts = display.componentPowerAvg_W;
    inputs.sessionEnergy_Wh = display.sessionEnergy_Wh;
    inputs.lifetimeEnergy_Wh = display.lifetimeEnergy_Wh;
    inputs.systemPowerRails = display.systemPowerRails;
    inputs.batteryIsCharging = direction;
    inputs.batteryInstalled = display.phase != PowerPhase::noBattery;
    inputs.forecast = viewModel.componentPowerForecast();
    // The inputs have their own copy of the list, so `samples` is still whole for the coverage
    // lookup after the move.
    chart_->setInputs(std::move(inputs));
    coverage_->setSummary(cardCoverageOf(viewModel, scale, samples),
                          std::string(SystemPowerCardValues::qualityNote(display.componentPower)));
}

// Makes only the chart asked for. The other pointer stays null for the life of the body, so its
// accessor returns null, and refresh() tells the two cards apart by these pointers.
HistoricalChartCardBody::HistoricalChartCardBody(const DashboardEnvironment& environment, Chart chart, QWidget* parent)
    : QWidget(parent), environment_(environment), chart_(chart) {
    setObjectName(chart == Chart::powerFlow ? QStringLiteral("PowerFlowCardBody")
                                            : QStringLiteral("BatteryLevelCardBody"));
    // Only the power flow body asks to grow with the card; the battery level keeps the default
    // policy.
    if (chart == Chart::powerFlow) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const double minHeight = HistoricalChartCardValues::minHeight(chart);
    QVBoxLayout* stack = chartBodyStack(*this);
    notice_ = new SevenDayHistoryNotice(minHeight, this);
    collecting_ = makeChartPlaceholder(this);
    collecting_->setMinimumHeight(static_cast<int>(minHeight));
    QVBoxLayout* chartLayout = nullptr;
    chartStack_ = makeChartStack(*this, chartLayout);
    if (chart == Chart::powerFlow) {
        powerFlow_ = new PowerFlowChartView(environment_.settings, chartStack_);
        chartLayout->addWidget(powerFlow_, 1);
    } else {
        batteryLevel_ = new BatteryLevelChartView(environment_.settings, chartStack_);
        chartLayout->addWidget(batteryLevel_);
        // The battery level's two views sit in the card's own stack, 8 points apart.
        chartLayout->setSpacing(8);
    }
    coverage_ = new HistoricalCoverageLabel(chartStack_);
    chartLayout->addWidget(coverage_);
    stack->addWidget(notice_);
    stack->addWidget(collecting_);
    if (chart == Chart::powerFlow) {
        addChartStack(*stack, chartStack_);
    } else {
        stack->addWidget(chartStack_);
        // Here the spacer has the factor 1 and the chart stack 0, the reverse of addChartStack:
        // spare height goes below the battery level and does not stretch it.
        stack->addStretch(1);
    }
    refresh();
    refresh_ = std::make_unique<CardBodyRefresh>(*this, [this] { refresh(); });
    followHistory(*refresh_, environment_);
    // The inferred limit is not among the values followHistory() covers, so a change to it asks
    // for a refresh through the same object. Only the battery level draws the limit; the power
    // flow card leaves the subscription empty.
    if (const auto& inferrer = environment_.services.chargeLimitInferrer; inferrer && batteryLevel_) {
        inferredLimit_ = followInferredLimit(*inferrer, [refresh = refresh_.get()] { refresh->request(); });
    }
}

HistoricalChartCardBody::~HistoricalChartCardBody() {
    // The order matters: the limit's callback holds a bare pointer to the object in refresh_, so
    // its subscription must end first. Left to the members' own destruction, refresh_ would go
    // first, being declared last.
    inferredLimit_.reset();
    refresh_.reset();
}

void HistoricalChartCardBody::refresh() {
    PowerViewModel& viewModel = environment_.viewModel;
    // Kept in a local so that the reference below stays valid to the end of the method; the time
    // window and the colour mode then come from the same settings.
    const auto settingsHeld = environment_.settings.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    const HistoryTimeScale scale = settings.historyTimeScale;
    const PowerSampleList samples = cardSamplesOf(viewModel, scale);
    shows_ = HistoricalChartCardValues::shows(scale, viewModel.hasDayOfHistory(), samples.size());
    // A Mac without a battery has no level to draw (its readings' 0 % is no battery's): the chart
    // says so in place of its plot, whatever the window holds.
    const bool noBattery =
        batteryLevel_ != nullptr && viewModel.displayState.get().phase == PowerPhase::noBattery;
    // Without this, a Mac with no battery and an empty window would be told that data is being
    // collected.
    if (noBattery) shows_ = HistoryCardShows::chart;
    coverage_->setVisible(!noBattery);
    notice_->setVisible(shows_ == HistoryCardShows::notice);
    collecting_->setVisible(shows_ == HistoryCardShows::standIn);
    chartStack_->setVisible(shows_ == HistoryCardShows::chart);
    if (shows_ != HistoryCardShows::chart) return;
    const std::optional<PowerState> reading = viewModel.currentState.get();
    if (powerFlow_) {
        PowerFlowChartInputs inputs;
        inputs.samples = samples;
        inputs.colorBlindMode = settings.colorBlindMode;
        // A missing reading or wattage leaves the input at its default.
        if (reading && reading->adapterWatts) inputs.adapterMaxW = static_cast<double>(*reading->adapterWatts);
        const DashboardServices& services = environment_.services;
        // Both services are optional: without them the model is unknown and the sandbox has its
        // default values, and the maximum load is still worked out from these.
        const MacModel detected = services.macModel ? services.macModel() : MacModel::unknown;
        const SandboxConfig::Values sandbox = services.sandbox ? services.sandbox->values() : SandboxConfig::Values{};
        inputs.deviceMaxLoadW = maxLoadW(HistoricalChartCardValues::activeMacModel(sandbox, detected));
        // Input current and voltage are passed only while external power is connected, each on its
        // own: a reading with a current but no voltage sets just the current.
        if (reading && reading->externalConnected) {
            if (reading->systemCurrentIn_mA) inputs.systemCurrentMa = static_cast<int>(*reading->systemCurrentIn_mA);
            if (reading->systemVoltageIn_mV) inputs.systemVoltageMv = static_cast<int>(*reading->systemVoltageIn_mV);
        }
        inputs.forecast = viewModel.powerFlowForecast();
        powerFlow_->setInputs(std::move(inputs));
    } else {
        BatteryLevelChartInputs inputs;
        inputs.samples = samples;
        inputs.title = std::nullopt;
        // Read afresh at each refresh; the subscription made in the constructor only asks for the
        // refresh and carries no value here.
        if (const auto& inferrer = environment_.services.chargeLimitInferrer) {
            inputs.inferredChargeLimit = inferredLimitPercent(*inferrer);
        }
        const BatteryLevelForecast forecast = viewModel.batteryLevelForecast();
        inputs.pelmoxForecast = forecast.pelmox;
        inputs.systemForecast = forecast.system;
        // The cast cuts a fraction and does not round: 79.6 would become 79.
        inputs.currentDisplayPercent = static_cast<int>(viewModel.displayState.get().currentDisplayPercent);
        inputs.chartMinHeight = 72;
        inputs.batteryInstalled = !noBattery;
        batteryLevel_->setInputs(std::move(inputs));
    }
    coverage_->setSummary(cardCoverageOf(viewModel, scale, samples),
                          std::string(HistoricalChartCardValues::coverageNote(chart_)));
}

}  // namespace pelmox
