/*
 * Builds the popover's fact widgets and keeps them current through closures registered with
 * `context.follow`. Sections that are plain lists of rows go through `rowsSection`, which needs
 * only a function from the display state to rows; the dial, the details, the battery content and
 * the grade badge register closures of their own. Presenters work out most of the content, and the
 * widgets are updated in place. `context` is captured by reference, so it must outlive the
 * closures.
 */
#include "Views/Popover/PopoverFactSections.h"

#include <functional>
#include <vector>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Popover/AdapterSectionPresenter.h"
#include "ViewModels/Popover/HabitScorePresenter.h"
#include "ViewModels/Popover/LifetimeStatsPresenter.h"
#include "ViewModels/Popover/PopoverDetailsPresenter.h"
#include "ViewModels/Popover/TimeEstimateSectionPresenter.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Drawing/QtText.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/HabitGradeBadge.h"
#include "Views/Popover/PowerDialSection.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/StatusBadge.h"

namespace pelmox {
namespace {

using RowsOf = std::function<std::vector<DetailRow>(const DisplayState&, PopoverSectionContext&)>;

// `verticalPadding` and `footnote` are fixed when the section is made; only the rows change at a
// refresh. `rowsOf` is moved into the closure and called each time with a fresh display state, so
// it should hold no state of its own between calls.
QWidget* rowsSection(PopoverSectionContext& context, RowsOf rowsOf, int verticalPadding = 0,
                     const QString& footnote = {}) {
    auto* section = new DetailRowsSection(verticalPadding, footnote);
    context.follow(*section, [section, &context, rowsOf = std::move(rowsOf)] {
        section->setRows(rowsOf(context.displayState(), context));
    });
    return section;
}

}  // namespace

QWidget* makeAdapterSection(PopoverSectionContext& context) {
    // Captures nothing: the `context` used here is the parameter that `rowsSection` passes in,
    // which hides the outer one.
    return rowsSection(context, [](const DisplayState& state, PopoverSectionContext& context) {
        return AdapterSectionPresenter::rows(context.environment.viewModel.currentState.get(), state);
    });
}

QWidget* makeTimeEstimateSection(PopoverSectionContext& context) {
    return rowsSection(context, [](const DisplayState& state, PopoverSectionContext&) {
        return TimeEstimateSectionPresenter::rows(state);
    });
}

QWidget* makeLifetimeStatsSection(PopoverSectionContext& context) {
    return rowsSection(context, [](const DisplayState& state, PopoverSectionContext&) {
        return LifetimeStatsPresenter::rows(state);
    });
}

QWidget* makeHabitScoreSection(PopoverSectionContext& context) {
    // The only rows section here with padding and a footnote. The closing line is set once and
    // does not depend on the score.
    return rowsSection(
        context,
        [](const DisplayState& state, PopoverSectionContext&) {
            return HabitScorePresenter::factorRows(state.habitScoreFactors);
        },
        4, qtext(HabitScorePresenter::closingLine));
}

QWidget* makeHabitGradeAccessory(PopoverSectionContext& context) {
    // The badge is made from the present state, so it has its grade before the first refresh; the
    // closure then changes this same badge rather than making another.
    auto* badge = makeHabitGradeBadge(HabitScorePresenter::badge(context.displayState()));
    context.follow(*badge, [badge, &context] {
        showHabitGrade(*badge, HabitScorePresenter::badge(context.displayState()));
    });
    return badge;
}

QWidget* makePowerDialBlock(PopoverSectionContext& context) {
    auto* dial = new PowerDialSection;
    context.follow(*dial, [dial, &context] {
        const PopoverEnvironment& environment = context.environment;
        dial->display(context.displayState(), environment.viewModel.currentState.get(),
                      environment.settings.settings.snapshot()->colorBlindMode);
    });
    return dial;
}

QWidget* makeDetailsBlock(PopoverSectionContext& context) {
    auto* rows = new DetailRowsView;
    rows->setObjectName(QStringLiteral("PopoverDetails"));
    context.follow(*rows, [rows, &context] {
        rows->setRows(PopoverDetailsPresenter::detailsRows(
            context.displayState(), context.environment.viewModel.currentState.get()));
    });
    return rows;
}

QWidget* makeBatteryDetailsContent(PopoverSectionContext& context) {
    auto* section = new BatteryDetailsSection(context.environment.settings);
    context.follow(*section, [section, &context] {
        PowerViewModel& viewModel = context.environment.viewModel;
        // One copy serves the rows, the chart's present percent and the battery check, so they
        // agree within a refresh.
        const DisplayState state = context.displayState();
        section->setRows(
            PopoverDetailsPresenter::batteryRows(state, viewModel.currentState.get()));
        // The last argument is false when the phase is `noBattery`, which tells the presenter that
        // there is no battery to chart.
        section->setChart(PopoverDetailsPresenter::chartInputs(
            context.environment.settings.settings.snapshot()->historyTimeScale,
            viewModel.hasDayOfHistory(), viewModel.historicalCache.get(),
            viewModel.batteryLevelForecast(), state.currentDisplayPercent,
            state.phase != PowerPhase::noBattery));
    });
    return section;
}

}  // namespace pelmox
