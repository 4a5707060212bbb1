/*
 * Builds popover sections about the energy processes use: two charts that differ only in where
 * their inputs come from, and a ranked list laid out in a grid. Each maker creates its widgets
 * once, then registers a closure with `context.follow` that reads the time scale and the view
 * model again and updates those widgets. The chart sections share `energySection`, while the list
 * records what it shows and replaces only the parts that differ. The closures hold `context` by
 * reference, so it must outlive them.
 */
#include "Views/Popover/PopoverEnergySections.h"

#include <cmath>
#include <memory>
#include <optional>

#include <QGridLayout>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Charts/Energy/EnergyChartInputs.h"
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

// The chart and the notice in the section's padded stack; `inputs` gives the chart's inputs for
// the window.
QWidget* energySection(PopoverSectionContext& context, const char* name,
                       std::function<ProcessEnergyChartInputs(HistoryTimeScale)> inputs) {
    // Returned without a parent, so the caller takes ownership; the chart and the notice are its
    // children and go with it.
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
    // The closure owns `inputs` after the move, so the function lives as long as the refresh that
    // calls it.
    context.follow(*section, [&context, chart, notice, inputs = std::move(inputs)] {
        const HistoryTimeScale scale = context.environment.settings.settings.snapshot()->historyTimeScale;
        const bool waiting =
            showsSevenDayHistoryNotice(scale, context.environment.viewModel.hasDayOfHistory());
        // Just one of the pair is shown after a refresh. While the notice stands, `inputs` is not
        // called and the chart keeps what it was last given.
        notice->setVisible(waiting);
        chart->setVisible(!waiting);
        if (!waiting) chart->setInputs(inputs(scale));
    });
    return section;
}

constexpr int energyColumnWidth = 64;
constexpr int nowColumnWidth = 50;
constexpr FontSpec headerFont{12, FontWeight::medium};
constexpr FontSpec figuresFont{13, FontWeight::regular, FontDesign::standard, true};

// The columns of the list's grid.
enum Column { processColumn, energyColumn, nowColumn };

TokenLabel* listText(QWidget* parent, std::string_view text, const FontSpec& font, double opacity,
                     const char* name = nullptr) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setText(qtext(text));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

// A label of a figure column, its text at the trailing edge. It asks for its whole text at its
// present font, so the column is as wide as its widest text at every text scale and a figure is
// never cut; the process name beside it is what gives way.
TokenLabel* columnText(QWidget* parent, std::string_view text, const FontSpec& font, double opacity,
                       const char* name = nullptr) {
    TokenLabel* label = listText(parent, text, font, opacity, name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The column header of the window `scale` in the first line of `grid`.
std::vector<QWidget*> addColumnHeader(QWidget* list, QGridLayout* grid, HistoryTimeScale scale) {
    auto* process = listText(list, TopProcessesPresenter::processHeader, headerFont, 0.5);
    auto* energy = columnText(list, TopProcessesPresenter::energyHeader, headerFont, 0.5, "energyHeader");
    // This tip is made for `scale`, so the header has to be rebuilt when the window changes.
    infoTip(*energy, qtext(TopProcessesPresenter::energyTip(scale)));
    auto* now = columnText(list, TopProcessesPresenter::nowHeader, headerFont, 0.5, "nowHeader");
    infoTip(*now, qtext(TopProcessesPresenter::nowTip));
    // The order must match `Column`, since the loop uses the column number as the index here.
    std::vector<QWidget*> header{process, energy, now};
    for (int column = processColumn; column <= nowColumn; ++column) {
        header[column]->setContentsMargins(0, 0, 0, 1);
        grid->addWidget(header[column], 0, column);
    }
    return header;
}

// The ranked rows below the header, or the placeholder without any.
std::vector<QWidget*> addRankedRows(QWidget* list, QGridLayout* grid,
                                    const std::vector<TopProcessesPresenter::Row>& rows) {
    std::vector<QWidget*> added;
    if (rows.empty()) {
        auto* placeholder = listText(list, TopProcessesPresenter::placeholder, FontSpec{11}, 0.45,
                                     "topProcessesPlaceholder");
        placeholder->setContentsMargins(0, 2, 0, 0);
        grid->addWidget(placeholder, 1, processColumn, 1, 3);
        added.push_back(placeholder);
    }
    int line = 1;
    for (const auto& row : rows) {
        auto* name = listText(list, row.label, FontSpec{13}, 1, "topProcessName");
        name->setElided(true);
        grid->addWidget(name, line, processColumn);
        auto* energy = columnText(list, row.energy, figuresFont, 0.5, "topProcessEnergy");
        grid->addWidget(energy, line, energyColumn);
        auto* now = columnText(list, row.now, figuresFont, 0.5, "topProcessNow");
        grid->addWidget(now, line, nowColumn);
        added.insert(added.end(), {name, energy, now});
        ++line;
    }
    return added;
}

// The figure columns keep at least their base widths, scaled as their text is.
void keepBaseColumnWidths(QWidget& list, QGridLayout& grid) {
    // The ratio of the scaled pixel size to the base size of 13. At 26 pixels it is 2, giving
    // minimums of 128 and 100; at 13 the base widths of 64 and 50 stand.
    const double scale = scaledFont(figuresFont, list).pixelSize() / figuresFont.size;
    grid.setColumnMinimumWidth(energyColumn, static_cast<int>(std::lround(energyColumnWidth * scale)));
    grid.setColumnMinimumWidth(nowColumn, static_cast<int>(std::lround(nowColumnWidth * scale)));
}

}  // namespace

QWidget* makeTopProcessesSection(PopoverSectionContext& context) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("topProcessesSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(1);
    auto* caption = listText(section, "", FontSpec{10}, 0.4, "topProcessesCaption");
    caption->setContentsMargins(0, 0, 0, 3);
    layout->addWidget(caption);
    // The header and the rows share one grid, so the figure columns line up whatever their texts.
    auto* list = new QWidget(section);
    list->setObjectName(QStringLiteral("topProcessesList"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    // The figure columns keep a stretch of 0, so spare width goes to the process names.
    grid->setColumnStretch(processColumn, 1);
    layout->addWidget(list);
    // What the grid shows at present, for the refresh to compare with. Both optionals start empty,
    // so the first refresh differs from them: even an empty list of rows is unequal to no value,
    // which is how the placeholder gets made.
    struct Shown {
        std::optional<HistoryTimeScale> scale;
        std::optional<std::vector<TopProcessesPresenter::Row>> rows;
        std::vector<QWidget*> header;
        std::vector<QWidget*> entries;
    };
    // Held by shared pointer so that copies of the closure work on the same record.
    auto shown = std::make_shared<Shown>();
    context.follow(*section, [&context, caption, list, grid, shown] {
        PowerViewModel& viewModel = context.environment.viewModel;
        const HistoryTimeScale scale = context.environment.settings.settings.snapshot()->historyTimeScale;
        auto rows = TopProcessesPresenter::rows(energyCacheEntry(viewModel.processEnergyCache.get(), scale),
                                                energyCacheEntry(viewModel.processEnergySummaryCache.get(), scale));
        // Rebuilt only on a change, so an open tip survives a refresh.
        if (shown->scale != scale) {
            for (QWidget* widget : shown->header) delete widget;
            caption->setText(qtext(TopProcessesPresenter::caption(scale)));
            shown->header = addColumnHeader(list, grid, scale);
            shown->scale = scale;
        }
        // Compared apart from the scale: a new window with equal rows leaves these widgets alone,
        // and new figures leave the header and its tips alone.
        if (shown->rows != rows) {
            for (QWidget* widget : shown->entries) delete widget;
            shown->entries = addRankedRows(list, grid, rows);
            shown->rows = std::move(rows);
        }
        // Done at every refresh, because the text size can change while scale and rows stay the
        // same.
        keepBaseColumnWidths(*list, *grid);
    });
    return section;
}

QWidget* makeProcessEnergySection(PopoverSectionContext& context) {
    PowerViewModel& viewModel = context.environment.viewModel;
    // Called by `energySection` only while the chart is shown, with the scale read in that same
    // refresh.
    return energySection(context, "processEnergySection", [&viewModel](HistoryTimeScale scale) {
        ProcessEnergyChartInputs inputs = appEnergyChartInputs(viewModel, scale);
        inputs.compact = true;
        return inputs;
    });
}

QWidget* makeAIEnergySection(PopoverSectionContext& context) {
    PowerViewModel& viewModel = context.environment.viewModel;
    return energySection(context, "aiEnergySection", [&viewModel](HistoryTimeScale scale) {
        ProcessEnergyChartInputs inputs = agentEnergyChartInputs(viewModel, scale);
        inputs.compact = true;
        return inputs;
    });
}

}  // namespace pelmox
