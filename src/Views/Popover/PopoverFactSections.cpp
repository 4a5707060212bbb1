#include "Views/Popover/PopoverFactSections.h"

#include <functional>
#include <vector>

#include "ViewModels/AdapterSectionPresenter.h"
#include "ViewModels/HabitScorePresenter.h"
#include "ViewModels/LifetimeStatsPresenter.h"
#include "ViewModels/PowerViewModel.h"
#include "ViewModels/TimeEstimateSectionPresenter.h"
#include "Views/Popover/DetailRowsSection.h"
#include "Views/Popover/HabitGradeBadge.h"
#include "Views/PopoverSections.h"
#include "Views/Shared/StatusBadge.h"

namespace pelmox {
namespace {

using RowsOf = std::function<std::vector<DetailRow>(const DisplayState&, PopoverSectionContext&)>;

QWidget* rowsSection(PopoverSectionContext& context, RowsOf rowsOf, int verticalPadding = 0,
                     const QString& footnote = {}) {
    auto* section = new DetailRowsSection(verticalPadding, footnote);
    context.follow(*section, [section, &context, rowsOf = std::move(rowsOf)] {
        section->setRows(rowsOf(context.displayState(), context));
    });
    return section;
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QWidget* makeAdapterSection(PopoverSectionContext& context) {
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
    return rowsSection(
        context,
        [](const DisplayState& state, PopoverSectionContext&) {
            return HabitScorePresenter::factorRows(state.habitScoreFactors);
        },
        4, qtext(HabitScorePresenter::closingLine));
}

QWidget* makeHabitGradeAccessory(PopoverSectionContext& context) {
    auto* badge = makeHabitGradeBadge(HabitScorePresenter::badge(context.displayState()));
    context.follow(*badge, [badge, &context] {
        showHabitGrade(*badge, HabitScorePresenter::badge(context.displayState()));
    });
    return badge;
}

}  // namespace pelmox
