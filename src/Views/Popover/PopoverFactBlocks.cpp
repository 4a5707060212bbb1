/*
 * Builds three popover widgets and ties each to the popover's refresh through `context.follow`.
 * Each closure takes the present display state from the context and the current reading from the
 * view model, has a presenter or the widget itself turn them into content, and updates the same
 * widget in place. `context` is captured by reference and must outlive those closures.
 */
#include "Views/Popover/PopoverFactBlocks.h"

#include "Services/SettingsManager.h"
#include "ViewModels/PopoverDetailsPresenter.h"
#include "ViewModels/PowerViewModel.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/HeroSection.h"
#include "Views/PopoverSections.h"

namespace pelmox {

QWidget* makeHeroBlock(PopoverSectionContext& context) {
    // Made without a parent, so the caller takes ownership.
    auto* hero = new HeroSection;
    context.follow(*hero, [hero, &context] {
        const PopoverEnvironment& environment = context.environment;
        hero->display(context.displayState(), environment.viewModel.currentState.get(),
                      environment.settings.settings.get().colorBlindMode);
    });
    return hero;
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
        // One copy serves the rows and the chart's present percent, so the two agree within a
        // refresh.
        const DisplayState state = context.displayState();
        section->setRows(
            PopoverDetailsPresenter::batteryRows(state, viewModel.currentState.get()));
        section->setChart(PopoverDetailsPresenter::chartInputs(
            context.environment.settings.settings.get().historyTimeScale,
            viewModel.hasDayOfHistory(), viewModel.historicalCache.get(),
            viewModel.batteryLevelForecast(), state.currentDisplayPercent));
    });
    return section;
}

}  // namespace pelmox
