/*
 * Builds the power history and system power sections, whose widgets are all made up front and then
 * shown or hidden as the data allows. At each refresh a closure reads the time scale, decides
 * between notice and content, and fills only what is visible. The samples for the window feed the
 * coverage line first and are then moved into the chart's inputs, so that order must hold.
 * `context` is captured by reference and must outlive the closures.
 */
#include "Views/Popover/PopoverPowerSections.h"

#include <QVBoxLayout>
#include <QWidget>

#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Charts/HistoricalCoverageText.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"
#include "ViewModels/Popover/AdapterSectionPresenter.h"
#include "ViewModels/Popover/PowerDialPresenter.h"
#include "ViewModels/Popover/PopoverHistorySections.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Charts/PowerFlowChartView.h"
#include "Views/Drawing/QtText.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SevenDayHistoryNotice.h"

namespace pelmox {
namespace {

using Sections = PopoverHistorySections;

// The layout is installed on `widget`, which owns it; `widget` must not have a layout yet.
QVBoxLayout* stackOf(QWidget* widget, QMargins margins, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// `child` in a box padded by 16 points at the sides.
QWidget* sidePadded(QWidget* child, QWidget* parent) {
    // Adding `child` to the layout makes `box` its parent, so callers can pass a widget created
    // without one. Hiding the box hides the child and its padding together.
    auto* box = new QWidget(parent);
    stackOf(box, {16, 0, 16, 0}, 0)->addWidget(child);
    return box;
}

// The simulated Mac while the sandbox runs, else the detected one.
MacModel activeModel(const PopoverServices& services) {
    // An empty `macModel` counts as an unknown model, and without a sandbox object the detected
    // model is used as it is. With one, `activeMacModel` chooses from the sandbox's values and the
    // detected model.
    const MacModel detected = services.macModel ? services.macModel() : MacModel::unknown;
    return services.sandbox ? activeMacModel(services.sandbox->values(), detected) : detected;
}

}  // namespace

QWidget* makePowerHistorySection(PopoverSectionContext& context) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("powerHistorySection"));
    QVBoxLayout* layout = stackOf(section, {0, 0, 0, 0}, 0);
    auto* notice = new SevenDayHistoryNotice(Sections::noticeMinHeight);
    QWidget* noticeBox = sidePadded(notice, section);
    auto* chart = new PowerFlowChartView(context.environment.settings);
    infoTip(*chart, qtext(Sections::powerHistoryTip));
    QWidget* chartBox = sidePadded(chart, section);
    auto* coverage = new HistoricalCoverageLabel;
    // Built by hand rather than with `sidePadded`, as it needs 4 points above to part it from the
    // chart.
    auto* coverageBox = new QWidget(section);
    stackOf(coverageBox, {16, 4, 16, 0}, 0)->addWidget(coverage);
    layout->addWidget(noticeBox);
    layout->addWidget(chartBox);
    layout->addWidget(coverageBox);
    context.follow(*section, [&context, noticeBox, chartBox, coverageBox, chart, coverage] {
        const PopoverEnvironment& environment = context.environment;
        PowerViewModel& viewModel = environment.viewModel;
        // Keeps the snapshot alive for the whole refresh, since `settings` below is a reference
        // into it. Binding that reference straight to a temporary snapshot could leave it
        // dangling.
        const auto settingsHeld = environment.settings.settings.snapshot();
        const PelmoxSettings& settings = *settingsHeld;
        const HistoryTimeScale scale = settings.historyTimeScale;
        const bool waiting = showsSevenDayHistoryNotice(scale, viewModel.hasDayOfHistory());
        // The notice and the chart with its coverage line exclude each other. The boxes are
        // switched, not the widgets inside, so that no padding of a hidden part is left over.
        noticeBox->setVisible(waiting);
        chartBox->setVisible(!waiting);
        coverageBox->setVisible(!waiting);
        // The chart and the coverage line keep their last content while they are hidden.
        if (waiting) return;
        PowerSampleList samples = Sections::samples(viewModel.historicalCache.get(), scale);
        // Must come before the chart's inputs are set: `drawnCoverage` reads `samples`, which is
        // moved away there.
        coverage->setSummary(HistoricalCoverageText::drawnCoverage(
                                 Sections::coverage(viewModel.historicalCoverageCache.get(), scale), samples),
                             std::string(Sections::powerHistoryNote));
        chart->setInputs(Sections::powerFlowInputs(std::move(samples), viewModel.currentState.get(),
                                                   settings.colorBlindMode, activeModel(environment.services),
                                                   viewModel.powerFlowForecast()));
    });
    return section;
}

QWidget* makeSystemPowerSection(PopoverSectionContext& context) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("systemPowerSection"));
    QVBoxLayout* layout = stackOf(section, {0, 0, 0, 0}, 0);
    QWidget* noticeBox = sidePadded(new SevenDayHistoryNotice(Sections::noticeMinHeight), section);
    auto* chartBox = new QWidget(section);
    // The chart and its coverage line share this box, so one switch shows or hides both.
    QVBoxLayout* chartStack = stackOf(chartBox, {16, 0, 16, 0}, 4);
    auto* chart = new ComponentPowerChartView(context.environment.settings, chartBox);
    auto* coverage = new HistoricalCoverageLabel(chartBox);
    chartStack->addWidget(chart);
    chartStack->addWidget(coverage);
    // Added straight to the section, whose margins are 0, so it gets no side padding from here.
    auto* breakdown = new ComponentPowerView(section);
    layout->addWidget(noticeBox);
    layout->addWidget(chartBox);
    layout->addWidget(breakdown);
    context.follow(*section, [&context, noticeBox, chartBox, chart, coverage, breakdown] {
        PowerViewModel& viewModel = context.environment.viewModel;
        const HistoryTimeScale scale = context.environment.settings.settings.snapshot()->historyTimeScale;
        PowerSampleList samples = Sections::samples(viewModel.historicalCache.get(), scale);
        // The number of samples takes part in the choice, so they are fetched before it is known
        // whether a chart will be drawn.
        const auto content = Sections::systemPowerContent(scale, viewModel.hasDayOfHistory(), samples.size());
        using Content = Sections::SystemPowerContent;
        // `content` has one value, so at most one of the three parts is visible. For `breakdown`,
        // the notice and the chart box are both hidden.
        noticeBox->setVisible(content == Content::notice);
        chartBox->setVisible(content == Content::chart);
        breakdown->setVisible(content == Content::breakdown);
        // The notice needs no data, so the display state is not asked for.
        if (content == Content::notice) return;
        const DisplayState display = context.displayState();
        const std::optional<bool> charging = batteryChargeDirection(viewModel.currentState.get());
        // The breakdown is filled from the display state and the charge direction alone; the
        // samples, coverage and forecast are left unused.
        if (content == Content::breakdown) {
            breakdown->setInputs(componentPowerInputs(display, charging));
            return;
        }
        // Reads `samples` before the move below, as in the power history section. The note depends
        // on the component figures of the same display state that the chart gets.
        coverage->setSummary(HistoricalCoverageText::drawnCoverage(
                                 Sections::coverage(viewModel.historicalCoverageCache.get(), scale), samples),
                             std::string(Sections::componentQualityNote(display.componentPower)));
        chart->setInputs(Sections::componentPowerInputs(std::move(samples), display, charging,
                                                        viewModel.componentPowerForecast()));
    });
    return section;
}

}  // namespace pelmox
