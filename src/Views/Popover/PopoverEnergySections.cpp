#include "Views/Popover/PopoverEnergySections.h"

#include <memory>
#include <optional>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Services/Attribution/AIAgentRegistry.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Popover/TopProcessesPresenter.h"
#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/TokenLabel.h"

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

constexpr int energyColumnWidth = 64;
constexpr int nowColumnWidth = 50;

TokenLabel* listText(QWidget* parent, std::string_view text, const FontSpec& font, double opacity,
                     const char* name = nullptr) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setText(qtext(text));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

// A label in a column of fixed width, its text at the trailing edge.
TokenLabel* columnText(QWidget* parent, std::string_view text, const FontSpec& font,
                       double opacity, int width, const char* name = nullptr) {
    TokenLabel* label = listText(parent, text, font, opacity, name);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The caption and the column header of the window `scale`.
QWidget* topProcessesHeading(HistoryTimeScale scale) {
    auto* heading = new QWidget;
    auto* layout = new QVBoxLayout(heading);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* caption = listText(heading, TopProcessesPresenter::caption(scale), FontSpec{10}, 0.4,
                             "topProcessesCaption");
    caption->setContentsMargins(0, 0, 0, 3);
    layout->addWidget(caption);
    auto* header = new QWidget(heading);
    auto* columns = new QHBoxLayout(header);
    columns->setContentsMargins(0, 0, 0, 1);
    const FontSpec headerFont{12, FontWeight::medium};
    columns->addWidget(listText(header, TopProcessesPresenter::processHeader, headerFont, 0.5));
    columns->addStretch(1);
    auto* energy = columnText(header, TopProcessesPresenter::energyHeader, headerFont, 0.5,
                              energyColumnWidth, "energyHeader");
    infoTip(*energy, qtext(TopProcessesPresenter::energyTip(scale)));
    columns->addWidget(energy);
    auto* now = columnText(header, TopProcessesPresenter::nowHeader, headerFont, 0.5,
                           nowColumnWidth, "nowHeader");
    infoTip(*now, qtext(TopProcessesPresenter::nowTip));
    columns->addWidget(now);
    layout->addWidget(header);
    return heading;
}

// The ranked rows, or the placeholder without any.
QWidget* topProcessesRows(const std::vector<TopProcessesPresenter::Row>& rows) {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    if (rows.empty()) {
        auto* placeholder = listText(list, TopProcessesPresenter::placeholder, FontSpec{11}, 0.45,
                                     "topProcessesPlaceholder");
        placeholder->setContentsMargins(0, 2, 0, 0);
        layout->addWidget(placeholder);
    }
    const FontSpec figures{13, FontWeight::regular, FontDesign::standard, true};
    for (const auto& row : rows) {
        auto* line = new QWidget(list);
        line->setObjectName(QStringLiteral("topProcessRow"));
        auto* columns = new QHBoxLayout(line);
        columns->setContentsMargins(0, 0, 0, 0);
        auto* name = listText(line, row.label, FontSpec{13}, 1, "topProcessName");
        name->setElided(true);
        columns->addWidget(name, 1);
        columns->addWidget(columnText(line, row.energy, figures, 0.5, energyColumnWidth, "topProcessEnergy"));
        columns->addWidget(columnText(line, row.now, figures, 0.5, nowColumnWidth, "topProcessNow"));
        layout->addWidget(line);
    }
    return list;
}

}  // namespace

QWidget* makeTopProcessesSection(PopoverSectionContext& context) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("topProcessesSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(1);
    struct Shown {
        std::optional<HistoryTimeScale> scale;
        std::optional<std::vector<TopProcessesPresenter::Row>> rows;
        QWidget* heading = nullptr;
        QWidget* list = nullptr;
    };
    auto shown = std::make_shared<Shown>();
    context.follow(*section, [&context, layout, shown] {
        PowerViewModel& viewModel = context.environment.viewModel;
        const HistoryTimeScale scale = context.environment.settings.settings.get().historyTimeScale;
        auto rows = TopProcessesPresenter::rows(entryFor(viewModel.processEnergyCache.get(), scale),
                                                entryFor(viewModel.processEnergySummaryCache.get(), scale));
        // Rebuilt only on a change, so an open tip survives a refresh.
        if (shown->scale != scale) {
            delete shown->heading;
            shown->heading = topProcessesHeading(scale);
            layout->insertWidget(0, shown->heading);
            shown->scale = scale;
        }
        if (shown->rows != rows) {
            delete shown->list;
            shown->list = topProcessesRows(rows);
            layout->addWidget(shown->list);
            shown->rows = std::move(rows);
        }
    });
    return section;
}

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
