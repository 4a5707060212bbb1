#include "Views/Popover/PopoverEnergySections.h"

#include <QVBoxLayout>

#include "Services/Attribution/AIAgentRegistry.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/SevenDayHistoryNotice.h"

namespace pelmox {
namespace {

constexpr double noticeMinHeight = 140;

// A window's entry of a per-window cache; none reads as empty.
template <typename Value>
Value entryFor(const std::map<HistoryTimeScale, Value>& cache, HistoryTimeScale scale) {
    const auto found = cache.find(scale);
    return found == cache.end() ? Value{} : found->second;
}

// The chart and the notice in the section's padded stack; `inputs` gives the chart's inputs for
// the window.
QWidget* energySection(PopoverSectionContext& context, const char* name,
                       std::function<ProcessEnergyChartInputs(HistoryTimeScale)> inputs) {
    auto* section = new QWidget;
    section->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    const PopoverServices& services = context.environment.services;
    auto* chart = new ProcessEnergyChartView(context.environment.settings,
                                             {services.clock, services.describeProcess}, section);
    auto* notice = new SevenDayHistoryNotice(noticeMinHeight, section);
    layout->addWidget(chart);
    layout->addWidget(notice);
    context.follow(*section, [&context, chart, notice, inputs = std::move(inputs)] {
        const HistoryTimeScale scale = context.environment.settings.settings.get().historyTimeScale;
        const bool waiting =
            showsSevenDayHistoryNotice(scale, context.environment.viewModel.hasDayOfHistory());
        notice->setVisible(waiting);
        chart->setVisible(!waiting);
        if (!waiting) chart->setInputs(inputs(scale));
    });
    return section;
}

}  // namespace

QWidget* makeProcessEnergySection(PopoverSectionContext& context) {
    PowerViewModel& viewModel = context.environment.viewModel;
    return energySection(context, "processEnergySection", [&viewModel](HistoryTimeScale scale) {
        ProcessEnergyChartInputs inputs;
        inputs.data = entryFor(viewModel.processEnergyCache.get(), scale);
        inputs.timeScale = scale;
        inputs.summaries = entryFor(viewModel.processEnergySummaryCache.get(), scale);
        inputs.compact = true;
        inputs.forecast = viewModel.energyByAppForecast();
        return inputs;
    });
}

QWidget* makeAIEnergySection(PopoverSectionContext& context) {
    PowerViewModel& viewModel = context.environment.viewModel;
    return energySection(context, "aiEnergySection", [&viewModel](HistoryTimeScale scale) {
        ProcessEnergyChartInputs inputs;
        inputs.data = AIAgentRegistry::displayKeyed(entryFor(viewModel.aiEnergyCache.get(), scale));
        inputs.timeScale = scale;
        inputs.summaries =
            AIAgentRegistry::displayKeyed(entryFor(viewModel.aiEnergySummaryCache.get(), scale));
        inputs.compact = true;
        return inputs;
    });
}

}  // namespace pelmox
